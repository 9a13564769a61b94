// The compressed image data: a zlib stream that is damaged, cut short, has a wrong Adler-32 or gives other
// than exactly the image is refused with the target untouched; the reasons of refusals are recorded; the
// encoder's row filters make smooth images small at every level above 0.
#include "PngTestEncoder.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pngtest::Bytes;

Bytes Assemble(const Bytes& ihdr, const Bytes& idat) {
    Bytes out = pngtest::Signature();
    pngtest::AppendChunk(out, "IHDR", ihdr);
    pngtest::AppendChunk(out, "IDAT", idat);
    pngtest::AppendChunk(out, "IEND", {});
    return out;
}

bool Load(const Bytes& file, DibNS::CDibBitmap& target) {
    return DibNS::CDibLoader::LoadPngAs32FromMemory(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<int>(file.size()), &target);
}

bool SamePixels(const DibNS::CDibBitmap& bitmap, const Bytes& expected) {
    return static_cast<size_t>(bitmap.GetDibByteSize()) == expected.size() &&
           memcmp(bitmap.GetDibData(), expected.data(), expected.size()) == 0;
}

// A 9 x 5 RGBA image (all five filters in turn) and its zlib stream of stored blocks.
struct Sample {
    pngtest::Image img = pngtest::MakeImage(9, 5, pngtest::kRgba, 8, false, false);
    Bytes ihdr = pngtest::Header(img, 0);
    Bytes scanlines = pngtest::Scanlines(img);
    Bytes stream = pngtest::ZlibStored(scanlines);
};

TEST(PngStream, DamagedOrInexactStreamsAreRefused) {
    const Sample s;
    DibNS::CDibBitmap check;
    ASSERT_TRUE(Load(Assemble(s.ihdr, s.stream), check));
    ASSERT_TRUE(SamePixels(check, pngtest::Expected(s.img)));

    Bytes badAdler = s.stream;
    badAdler.back() ^= 0x01;
    const Bytes lastByteCut(s.stream.begin(), s.stream.end() - 1);
    const Bytes noChecksum(s.stream.begin(), s.stream.end() - 4);
    Bytes notFinal = s.stream;
    notFinal[2] = 0;  // the one stored block no longer the last: the stream then ends too early
    Bytes longer = s.scanlines;
    longer.push_back(0);
    Bytes shorter = s.scanlines;
    shorter.resize(shorter.size() - 1);
    Bytes badFilter = s.scanlines;
    badFilter[0] = 5;
    Bytes badFilterLater = s.scanlines;
    badFilterLater[3 * (9 * 4 + 1)] = 0xFF;  // row 3
    // Our decoder refuses a stream that gives more than the image; the Windows imaging component (under
    // Wine at least) takes the image and ignores the rest.
#if defined(_WIN32)
    const bool overlongRefused = false;
#else
    const bool overlongRefused = true;
#endif
    const struct {
        const char* what;
        Bytes stream;
        bool refused;
    } cases[] = {
        {"Adler-32 wrong", badAdler, true},
        {"cut by its last byte", lastByteCut, true},
        {"Adler-32 missing", noChecksum, true},
        {"no final block", notFinal, true},
        {"one byte more than the image", pngtest::ZlibStored(longer), overlongRefused},
        {"one byte less than the image", pngtest::ZlibStored(shorter), true},
        {"filter type 5 in the first row", pngtest::ZlibStored(badFilter), true},
        {"filter type 255 in row 3", pngtest::ZlibStored(badFilterLater), true},
    };
    for (const auto& c : cases) {
        if (!c.refused) continue;
        DibNS::CDibBitmap target;
        ASSERT_TRUE(target.Create(2, 2));
        const HBITMAP before = target.GetHandle();
        EXPECT_FALSE(Load(Assemble(s.ihdr, c.stream), target)) << c.what;
        EXPECT_EQ(target.GetHandle(), before) << c.what;
#if !defined(_WIN32)
        EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::Corrupt) << c.what;
#endif
    }
}

TEST(PngStream, BytesAfterTheStreamInsideIdatAreIgnored) {
    // The image and its checksum are whole before them, as most readers take it.
    const Sample s;
    Bytes padded = s.stream;
    padded.insert(padded.end(), {0, 0, 0, 7});
    DibNS::CDibBitmap target;
    ASSERT_TRUE(Load(Assemble(s.ihdr, padded), target));
    EXPECT_TRUE(SamePixels(target, pngtest::Expected(s.img)));
}

TEST(PngStream, ChunksAfterIendAreNoPartOfTheImage) {
    // What follows IEND may look like anything, a chunk header promising more than there is included.
    const Sample s;
    const Bytes good = Assemble(s.ihdr, s.stream);
    Bytes validIdat = good;
    pngtest::AppendChunk(validIdat, "IDAT", s.stream);
    Bytes hugeIdat = good;
    hugeIdat.insert(hugeIdat.end(), {0x53, 0x41, 0x44, 0x49, 'I', 'D', 'A', 'T', 1, 2, 3, 4, 5, 6, 7, 8});
    for (const Bytes& file : {validIdat, hugeIdat}) {
        DibNS::CDibBitmap target;
        ASSERT_TRUE(Load(file, target));
        EXPECT_TRUE(SamePixels(target, pngtest::Expected(s.img)));
    }
}

TEST(PngStream, RefusalsRecordTheirReason) {
    const Sample s;
    const Bytes good = Assemble(s.ihdr, s.stream);
    DibNS::CDibBitmap target;

    Bytes badCrc = good;
    badCrc[8 + 25 + 8] ^= 0x40;  // the first byte of IDAT's body
    EXPECT_FALSE(Load(badCrc, target));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::Corrupt);
    EXPECT_STREQ(DibNS::GetLastDibErrorMessage(), "PNG: bad CRC in chunk IDAT at offset 33");

    Bytes notPng = good;
    notPng[1] = 'Q';
    EXPECT_FALSE(Load(notPng, target));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::NotAnImage);

    Bytes method = s.ihdr;
    method[12] = 2;  // interlace method 2
    EXPECT_FALSE(Load(Assemble(method, s.stream), target));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::Unsupported);

    // The readers' limits, before anything of the image's size is allocated.
    DibNS::CDibLoader::SetLimits(44, 0);
    EXPECT_FALSE(Load(good, target));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::TooLarge);
    EXPECT_NE(std::string(DibNS::GetLastDibErrorMessage()).find("PNG"), std::string::npos);
    DibNS::CDibLoader::SetLimits(45, 0);
    EXPECT_TRUE(Load(good, target));
    DibNS::CDibLoader::SetLimits(0, static_cast<int64_t>(good.size()) - 1);
    EXPECT_FALSE(Load(good, target));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::TooLarge);
    DibNS::CDibLoader::SetLimits(0, 0);  // the defaults again

    // A success leaves the record alone.
    EXPECT_TRUE(Load(good, target));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::TooLarge);
}

TEST(PngStream, EveryLevelRoundTripsAndFiltersMakeSmoothImagesSmall) {
    // A two-way gradient (every byte differs from its neighbours, none from its predictions) with a flat band.
    DibNS::CDibBitmap image;
    ASSERT_TRUE(image.Create(301, 120));
    uint8_t* px = static_cast<uint8_t*>(image.GetWriteDibData());
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 301; ++x) {
            uint8_t* p = px + (static_cast<size_t>(y) * 301 + x) * 4;
            const bool band = y >= 50 && y < 60;
            p[0] = static_cast<uint8_t>(band ? 40 : x + y);
            p[1] = static_cast<uint8_t>(band ? 50 : 2 * x);
            p[2] = static_cast<uint8_t>(band ? 60 : 3 * y);
            p[3] = static_cast<uint8_t>(band ? 255 : x);
        }
    for (bool alpha : {true, false}) {
        image.SetAlpha(alpha);
        std::vector<int> sizes;
        for (int level = 0; level <= 9; ++level) {
            const int size = DibNS::CDibLoader::SavePngToMemory(&image, nullptr, 0, level);
            ASSERT_GT(size, 0);
            Bytes file(static_cast<size_t>(size));
            ASSERT_EQ(DibNS::CDibLoader::SavePngToMemory(&image, file.data(), size, level), size);
            DibNS::CDibBitmap back;
            ASSERT_TRUE(Load(file, back)) << level;
            const uint8_t* got = static_cast<const uint8_t*>(back.GetDibData());
            size_t differences = 0;
            for (int i = 0; i < image.GetDibByteSize(); ++i)
                differences += got[i] != (i % 4 == 3 && !alpha ? 255 : px[i]);
            EXPECT_EQ(differences, 0u) << "level " << level << " alpha " << alpha;
            sizes.push_back(size);
        }
#if !defined(_WIN32)
        // Unfiltered, deflate finds little in a gradient; Sub, Up or Paeth turn it into runs.
        for (int level = 1; level <= 9; ++level) EXPECT_LT(sizes[level] * 10, sizes[0]) << "level " << level;
        EXPECT_LE(sizes[9], sizes[1]);
#endif
    }
}

}  // namespace
