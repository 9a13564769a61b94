// CDibLoader::GetImageInfo on PNG images and on inputs that are neither format (the BMP variants are
// tested beside the BMP reader, tests/bmp/BmpVariantTests.cpp).
#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using DibNS::CDibBitmap;
using DibNS::CDibLoader;
using DibNS::DibError;
using DibNS::DibImageInfo;

namespace {

std::vector<char> Png(bool alpha) {
    CDibBitmap image;
    EXPECT_TRUE(image.Create(5, 3));
    image.SetAlpha(alpha);
    const int size = CDibLoader::SavePngToMemory(&image, nullptr, 0);
    std::vector<char> png(static_cast<size_t>(size));
    EXPECT_EQ(CDibLoader::SavePngToMemory(&image, png.data(), size), size);
    return png;
}

TEST(ImageInfo, PngHeadersAsWrittenAndRead) {
    for (bool alpha : {false, true}) {
        const std::vector<char> png = Png(alpha);
        DibImageInfo info{};
        ASSERT_TRUE(CDibLoader::GetImageInfoFromMemory(png.data(), static_cast<int>(png.size()), &info))
            << DibNS::GetLastDibErrorMessage();
        EXPECT_EQ(info.format, DibNS::DibFormatPng);
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, 3);
        EXPECT_EQ(info.pngColorType, alpha ? 6 : 2);
        EXPECT_EQ(info.pngBitDepth, 8);
        EXPECT_EQ(info.bitsPerPixel, alpha ? 32 : 24);
        EXPECT_FALSE(info.pngInterlaced);
        EXPECT_TRUE(info.topDown);
        EXPECT_EQ(info.alpha, alpha);
        EXPECT_EQ(info.bmpHeaderSize, 0);

        // Only the headers are needed: cut in the image data still answers; cut in IHDR does not.
        DibImageInfo cut{};
        EXPECT_TRUE(CDibLoader::GetImageInfoFromMemory(png.data(), 8 + 25 + 8, &cut));
        EXPECT_EQ(cut.width, 5);
        cut.width = 99;
        EXPECT_FALSE(CDibLoader::GetImageInfoFromMemory(png.data(), 8 + 20, &cut));
        EXPECT_EQ(DibNS::GetLastDibError(), DibError::Corrupt);
        EXPECT_EQ(cut.width, 99);
    }
}

TEST(ImageInfo, RefusalsRecordAReasonAndLeaveTheInfoAlone) {
    DibImageInfo info{};
    info.width = 42;
    const char text[] = "GIF89a, not a BMP or PNG";
    EXPECT_FALSE(CDibLoader::GetImageInfoFromMemory(text, sizeof text, &info));
    EXPECT_EQ(DibNS::GetLastDibError(), DibError::NotAnImage);
    EXPECT_FALSE(CDibLoader::GetImageInfoFromMemory(text, 0, &info));
    EXPECT_EQ(DibNS::GetLastDibError(), DibError::InvalidArgument);
    EXPECT_FALSE(CDibLoader::GetImageInfoFromMemory(nullptr, 10, &info));
    EXPECT_FALSE(CDibLoader::GetImageInfo(nullptr, &info));
    EXPECT_EQ(DibNS::GetLastDibError(), DibError::InvalidArgument);
    EXPECT_FALSE(CDibLoader::GetImageInfo(L"no-such-folder-here/none.bmp", &info));
    EXPECT_EQ(DibNS::GetLastDibError(), DibError::FileNotFound);
    EXPECT_EQ(info.width, 42);

    // A damaged header: IHDR's CRC no longer matches.
    std::vector<char> png = Png(false);
    png[16] = 0x7F;
    EXPECT_FALSE(CDibLoader::GetImageInfoFromMemory(png.data(), static_cast<int>(png.size()), &info));
    EXPECT_EQ(DibNS::GetLastDibError(), DibError::Corrupt);
    EXPECT_EQ(info.width, 42);
}

// The readers' limits bound what loads, not what the headers may tell; the section's limit bounds both.
TEST(ImageInfo, TellsTheSizeOfAnImageTooLargeToLoadButNotPastTheSectionLimit) {
    std::vector<char> bmp(54 + 4, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put(10, 54), put(14, 40), put(18, 16384), put(22, 16384);
    bmp[26] = 1, bmp[28] = 32;
    bmp.resize(54 + 16384u * 16384u * 4u / 1024u);  // the headers' answer does not need the pixels...
    put(22, 16384 / 1024);                          // ...but the size test does: a 16384 x 16 image
    CDibLoader::SetLimits(16384 * 8, 0);
    DibImageInfo info{};
    ASSERT_TRUE(CDibLoader::GetImageInfoFromMemory(bmp.data(), static_cast<int>(bmp.size()), &info))
        << DibNS::GetLastDibErrorMessage();
    EXPECT_EQ(info.width, 16384);
    EXPECT_EQ(info.height, 16);
    CDibBitmap target;
    EXPECT_FALSE(CDibLoader::LoadAs32FromMemory(bmp.data(), static_cast<int>(bmp.size()), &target));
    EXPECT_EQ(DibNS::GetLastDibError(), DibError::TooLarge);
    CDibLoader::SetLimits(0, 0);
    EXPECT_TRUE(CDibLoader::LoadAs32FromMemory(bmp.data(), static_cast<int>(bmp.size()), &target));

    put(18, 65536), put(22, 65536);
    EXPECT_FALSE(CDibLoader::GetImageInfoFromMemory(bmp.data(), static_cast<int>(bmp.size()), &info));
    EXPECT_EQ(DibNS::GetLastDibError(), DibError::TooLarge);
}

}  // namespace
