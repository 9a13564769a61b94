// PNG files: SavePng's output read back, the file readers, and the safe-write guarantees.
#include "../bmp/BmpTestSupport.h"
#include "PngTestEncoder.h"
#include "support/Bitmaps.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using pngtest::Bytes;

// Binary mode matters on Windows, where text mode would turn CR LF pairs into LF and stop at a
// 0x1A byte. A file that can't be opened gives an empty result, not an error.
Bytes ReadBytes(const std::wstring& path) {
    std::ifstream in(bmptest::Fs(path), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces an existing file. The stream closes on return, so the bytes are on file before a loader
// opens the path.
void WriteBytes(const std::wstring& path, const Bytes& bytes) {
    std::ofstream out(bmptest::Fs(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// IHDR's colour type and bit depth of a written file.
int ColorTypeOf(const Bytes& png) { return png.size() > 25 ? png[25] : -1; }
// The 8-byte signature, the chunk's length and type (4 each) and the width and height (4 each) put
// the depth at byte 24 and the colour type at 25. A shorter file gives -1, which matches no
// expected value.
int DepthOf(const Bytes& png) { return png.size() > 24 ? png[24] : -1; }

// All cases save to the same path, so each save after the first also replaces an earlier PNG,
// often one of another size.
TEST(PngFile, SavedImagesReadBackExactly) {
    bmptest::TempFolder folder;
    const int sizes[][2] = {{1, 1}, {3, 1000}, {1000, 3}, {17, 9}, {64, 64}};
    for (const auto& size : sizes)
        for (bool alpha : {true, false})
            for (int level : {0, 6, 9}) {
                DibNS::CDibBitmap image;
                ASSERT_TRUE(image.Create(size[0], size[1]));
                // The seed changes with width and level: 3 wide at level 6 gives 3 * 31 + 6 = 99.
                dibtest::FillPattern(image, static_cast<uint32_t>(size[0] * 31 + level));
                image.SetAlpha(alpha);
                const std::wstring path = folder / L"out.png";
                ASSERT_TRUE(DibNS::CDibLoader::SavePng(&image, path.c_str(), level)) << size[0] << "x" << size[1];
                const Bytes file = ReadBytes(path);
                // PNG colour type 6 is RGB with alpha, 2 is RGB alone.
                EXPECT_EQ(ColorTypeOf(file), alpha ? 6 : 2);
                EXPECT_EQ(DepthOf(file), 8);

                DibNS::CDibBitmap back;
                ASSERT_TRUE(DibNS::CDibLoader::LoadPngAs32(path.c_str(), &back));
                EXPECT_EQ(back.HasAlphaChannel(), alpha);
                SIZE got{};
                ASSERT_TRUE(back.GetBitmapSize(got));
                // These must stop the test on a mismatch: the loop below reads the loaded buffer
                // up to the source's byte size.
                ASSERT_EQ(got.cx, size[0]);
                ASSERT_EQ(got.cy, size[1]);
                // Without alpha the fourth byte is not written and reads back as 255.
                const uint8_t* want = static_cast<const uint8_t*>(image.GetDibData());
                const uint8_t* have = static_cast<const uint8_t*>(back.GetDibData());
                // Differences are counted so that a bad case gives one failure, not up to 16384
                // for 64 x 64.
                size_t differences = 0;
                for (int i = 0; i < image.GetDibByteSize(); ++i)
                    differences += have[i] != (i % 4 == 3 && !alpha ? 255 : want[i]);
                EXPECT_EQ(differences, 0u) << size[0] << "x" << size[1] << " alpha " << alpha << " level " << level;
            }
}

TEST(PngFile, CompressionLevelsAreClampedAndSmallerAtNine) {
    bmptest::TempFolder folder;
    DibNS::CDibBitmap image;
    ASSERT_TRUE(image.Create(200, 100));
    // Vertical bands 8 pixels wide, valued 0, 3, 6 up to 72, compress well, so the levels differ
    // in size. Alpha is 255 because a file without alpha reads back so, and the comparison below
    // covers all four bytes.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) dibtest::SetPixelAt(image, x, y, 0xFF000000u | static_cast<uint32_t>(x / 8 * 3));
    std::vector<size_t> sizes;
    for (int level : {-7, 0, 9, 99}) {
        // Adding 10 keeps the minus sign out of the name: -7 becomes l3.png.
        const std::wstring path = folder / (L"l" + std::to_wstring(level + 10) + L".png");
        ASSERT_TRUE(DibNS::CDibLoader::SavePng(&image, path.c_str(), level));
        sizes.push_back(ReadBytes(path).size());
        DibNS::CDibBitmap back;
        ASSERT_TRUE(DibNS::CDibLoader::LoadImageAs32(path.c_str(), &back));
        EXPECT_EQ(memcmp(back.GetDibData(), image.GetDibData(), 80000), 0);
    }
#if !defined(_WIN32)
    // Our encoder takes the level; the Windows imaging component's encoder chooses its own.
    EXPECT_EQ(sizes[0], sizes[1]);
    // The indices follow the level list: 0 and 1 are levels -7 and 0, 2 and 3 are 9 and 99.
    EXPECT_EQ(sizes[2], sizes[3]);
    EXPECT_LT(sizes[2], sizes[1]);
#endif
}

TEST(PngFile, SaveFailuresReportFalseAndKeepTheOldFile) {
    bmptest::TempFolder folder;
    const std::wstring path = folder / L"keep.png";
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes(path, old);
    DibNS::CDibBitmap empty;
    EXPECT_FALSE(DibNS::CDibLoader::SavePng(&empty, path.c_str()));
    EXPECT_FALSE(DibNS::CDibLoader::SavePng(nullptr, path.c_str()));
    EXPECT_EQ(ReadBytes(path), old);

    DibNS::CDibBitmap image;
    ASSERT_TRUE(image.Create(3, 3));
    EXPECT_FALSE(DibNS::CDibLoader::SavePng(&image, nullptr));
    const std::wstring missing = folder / L"no-such-folder/x.png";
    EXPECT_FALSE(DibNS::CDibLoader::SavePng(&image, missing.c_str()));
    EXPECT_EQ(folder.Entries().size(), 1u);  // no temporary left behind

    // A good save replaces the old file whole.
    EXPECT_TRUE(DibNS::CDibLoader::SavePng(&image, path.c_str()));
    // The three old bytes would give -1 here, so 2 shows that a PNG took their place.
    EXPECT_EQ(ColorTypeOf(ReadBytes(path)), 2);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

TEST(PngFile, FileReadersByNameAndBySignature) {
    bmptest::TempFolder folder;
    // Gray with tRNS has no alpha channel in the file, yet must load with the alpha flag set.
    const pngtest::Image img = pngtest::MakeImage(7, 3, pngtest::kGray, 4, true, true);
    const std::wstring png = folder / L"a.png", bmp = folder / L"b.bmp", junk = folder / L"c.png",
                       none = folder / L"missing.png", empty = folder / L"empty.png";
    WriteBytes(png, pngtest::Encode(img));
    // The name ends in .png but the content has no PNG signature, so a reader going by name alone
    // would be caught.
    WriteBytes(junk, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    WriteBytes(empty, {});
    DibNS::CDibBitmap source;
    ASSERT_TRUE(source.Create(2, 2));
    dibtest::FillPattern(source, 5);
    DibNS::CDibLoader::Save(&source, bmp.c_str());

    DibNS::CDibBitmap target;
    ASSERT_TRUE(DibNS::CDibLoader::LoadPngAs32(png.c_str(), &target));
    EXPECT_EQ(memcmp(target.GetDibData(), pngtest::Expected(img).data(), 7 * 3 * 4), 0);
    EXPECT_TRUE(target.HasAlphaChannel());
    ASSERT_TRUE(DibNS::CDibLoader::LoadImageAs32(bmp.c_str(), &target));
    EXPECT_EQ(memcmp(target.GetDibData(), source.GetDibData(), 16), 0);
    ASSERT_TRUE(DibNS::CDibLoader::LoadImageAs32(png.c_str(), &target));
    EXPECT_EQ(target.GetDibByteSize(), 7 * 3 * 4);

    // An unchanged buffer address and size after the refused loads show that the target kept its
    // image.
    const void* before = target.GetDibData();
    for (const std::wstring* path : {&junk, &none, &empty, &bmp}) {
        EXPECT_FALSE(DibNS::CDibLoader::LoadPngAs32(path->c_str(), &target));
        // The BMP is left out because LoadImageAs32 accepts it and would replace the target's
        // image.
        if (path != &bmp) {
            EXPECT_FALSE(DibNS::CDibLoader::LoadImageAs32(path->c_str(), &target));
        }
    }
    EXPECT_FALSE(DibNS::CDibLoader::LoadPngAs32(nullptr, &target));
    EXPECT_FALSE(DibNS::CDibLoader::LoadImageAs32(png.c_str(), nullptr));
    EXPECT_EQ(target.GetDibData(), before);
    EXPECT_EQ(target.GetDibByteSize(), 7 * 3 * 4);
}

}  // namespace
