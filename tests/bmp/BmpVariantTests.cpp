// Every BMP variant the reader reads (OS/2 and Windows headers, colour tables, RLE, 16-bit, colour
// masks), from files made in code: exact pixels and alpha flags, every truncation refused or read the
// same, files read as memory is, what GetImageInfo says, and the refusals with their reasons.
#include "../../fuzz/BmpFuzz.h"
#include "../../fuzz/BmpVariants.h"
#include "BmpTestSupport.h"
#include "support/LiveObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using dibfuzz::BmpBuild;
using dibfuzz::BmpVariant;
using DibNS::CDibBitmap;
using DibNS::CDibLoader;
using DibNS::DibError;

namespace {

// The section's bytes for pixels given as 0xAARRGGBB, top row first.
std::vector<uint8_t> SectionBytes(const BmpVariant& v) {
    std::vector<uint8_t> out;
    // Rows go out last first, the order a bottom-up section keeps them in: a 1 x 2 image with
    // pixels {A, B} gives the bytes of B, then those of A. At 4 bytes a pixel, no row needs
    // padding.
    for (int row = v.height - 1; row >= 0; --row)
        for (int x = 0; x < v.width; ++x) {
            const uint32_t p = v.pixels[static_cast<size_t>(row * v.width + x)];
            // Lowest byte first, so blue, green, red, alpha: 0x80102030 becomes 30 20 10 80.
            out.push_back(static_cast<uint8_t>(p));
            out.push_back(static_cast<uint8_t>(p >> 8));
            out.push_back(static_cast<uint8_t>(p >> 16));
            out.push_back(static_cast<uint8_t>(p >> 24));
        }
    return out;
}

// The length goes in as an int beside the pointer, so a cut file is just a shorter vector. For an
// empty one, data() may be null and the size is 0.
bool LoadMemory(const std::vector<uint8_t>& file, size_t size, CDibBitmap& target) {
    return CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(file.data()), static_cast<int>(size), &target);
}

// A target that already holds an image, to show what a refusal leaves.
void Holding(CDibBitmap& target) {
    // 2 x 2 pixels of 4 bytes are the 16 bytes filled below. The pattern and the raised alpha flag
    // make a cleared or half-written target show up in a later snapshot.
    ASSERT_TRUE(target.Create(2, 2));
    memset(target.GetWriteDibData(), 0x5A, 16);
    target.SetAlpha(true);
}

::testing::AssertionResult Holds(const CDibBitmap& bitmap, const BmpVariant& v) {
    // The size is compared before the pixels, so a wrong shape is named as such. The pixel
    // comparison covers the byte count as well, since vectors of different lengths are unequal.
    SIZE size{};
    if (!bitmap.GetBitmapSize(size)) return ::testing::AssertionFailure() << "no image";
    if (size.cx != v.width || size.cy != v.height)
        return ::testing::AssertionFailure() << "size " << size.cx << " x " << size.cy;
    if (bitmap.HasAlphaChannel() != v.alpha) return ::testing::AssertionFailure() << "alpha flag";
    if (bmptest::Take(bitmap).bytes != SectionBytes(v)) return ::testing::AssertionFailure() << "pixels";
    return ::testing::AssertionSuccess();
}

TEST(BmpVariants, EachDecodesExactly) {
    const auto variants = dibfuzz::Variants();
    // A floor on the count: with an empty list the loop below would pass without checking
    // anything.
    ASSERT_GE(variants.size(), 20u);
    for (const BmpVariant& v : variants) {
        SCOPED_TRACE(v.name);
        // Both starting flags are tried, because a loader that left the flag alone would match
        // v.alpha by luck in one of the two runs.
        for (bool alphaBefore : {false, true}) {
            CDibBitmap target;
            Holding(target);
            target.SetAlpha(alphaBefore);
            ASSERT_TRUE(LoadMemory(v.file, v.file.size(), target)) << DibNS::GetLastDibErrorMessage();
            EXPECT_TRUE(Holds(target, v));
        }
        // The fuzzer's check agrees (the variants are its seeds).
        EXPECT_EQ(dibfuzz::CheckOne(v.file.data(), v.file.size()), nullptr);
    }
}

TEST(BmpVariants, EveryTruncationIsRefusedWithTheTargetUntouchedOrReadsTheSame) {
    for (const BmpVariant& v : dibfuzz::Variants()) {
        SCOPED_TRACE(v.name);
        // v.needed is the shortest length that still loads. With needed 58 in a file of 60 bytes,
        // cuts to 0 through 57 must be refused, and cuts to 58 and 59 must give the full image.
        ASSERT_LE(v.needed, v.file.size());
        CDibBitmap target;
        Holding(target);
        const bmptest::Snapshot before = bmptest::Take(target);
        // Counted once the target holds its image, so each refused load has to come back to this
        // number; a higher one means the load left an object behind.
        const int live = dibtest::LiveObjectsTotal();
        for (size_t n = 0; n < v.file.size(); ++n) {
            SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
            std::vector<uint8_t> cut(v.file.begin(), v.file.begin() + static_cast<std::ptrdiff_t>(n));
            cut.shrink_to_fit();  // ASan sees a read past the cut
            // Cleared for each cut, so the error found after a refusal comes from this load and
            // not from the one before.
            DibNS::ClearLastDibError();
            if (n < v.needed) {
                ASSERT_FALSE(LoadMemory(cut, n, target));
                ASSERT_TRUE(bmptest::Unchanged(before, target));
                ASSERT_NE(DibNS::GetLastDibError(), DibError::None);
                ASSERT_EQ(dibtest::LiveObjectsTotal(), live);
                // The cut to 0 bytes is left out here, as an empty vector may have no address to
                // pass.
                if (n > 0) {
                    ASSERT_EQ(dibfuzz::CheckOne(cut.data(), n), nullptr);
                }
            } else {
                // A new bitmap for each length, so Holds sees only what this load put there.
                CDibBitmap read;
                ASSERT_TRUE(LoadMemory(cut, n, read));
                ASSERT_TRUE(Holds(read, v));
            }
        }
    }
}

TEST(BmpVariants, FilesReadAsMemoryAndGetImageInfoSaysWhatTheHeadersHold) {
    bmptest::TempFolder folder;
    int i = 0;
    for (const BmpVariant& v : dibfuzz::Variants()) {
        SCOPED_TRACE(v.name);
        const std::wstring path = folder / (L"variant-" + std::to_wstring(i++) + L".bmp");
        ASSERT_TRUE(bmptest::WriteAll(path, v.file));
        CDibBitmap target;
        Holding(target);
        ASSERT_TRUE(CDibLoader::LoadAs32(path.c_str(), &target)) << DibNS::GetLastDibErrorMessage();
        EXPECT_TRUE(Holds(target, v));

        DibNS::DibImageInfo fromFile{}, fromMemory{};
        ASSERT_TRUE(CDibLoader::GetImageInfo(path.c_str(), &fromFile)) << DibNS::GetLastDibErrorMessage();
        ASSERT_TRUE(CDibLoader::GetImageInfoFromMemory(reinterpret_cast<const char*>(v.file.data()),
                                                       static_cast<int>(v.file.size()), &fromMemory));
        for (const DibNS::DibImageInfo& info : {fromFile, fromMemory}) {
            EXPECT_EQ(info.format, DibNS::DibFormatBmp);
            EXPECT_EQ(info.width, v.width);
            EXPECT_EQ(info.height, v.height);
            // A 12-byte header has 16-bit width and height, which puts the bit count at 14 + 4 + 2
            // + 2 + 2 = 24. The longer headers have 32-bit ones, which puts it at 14 + 4 + 4 + 4 +
            // 2 = 28.
            const bool core = v.file[14] == 12;
            EXPECT_EQ(info.bitsPerPixel, core ? v.file[24] : v.file[28]);
            // Byte 25 is the top byte of the 32-bit height at 22, and 0xFF there means a small
            // negative height: -2 is stored as FE FF FF FF. In a 12-byte header the same byte
            // belongs to the bit count, so it is not looked at.
            EXPECT_EQ(info.topDown, !core && v.file[25] == 0xFF);
            // The low byte of the size field is enough while headers stay under 256 bytes.
            EXPECT_EQ(info.bmpHeaderSize, v.file[14]);
            EXPECT_EQ(info.bmpHeaderKind, v.headerKind);
            EXPECT_EQ(info.bmpPaletteSize, v.paletteSize);
            // A file that loads with alpha values carries alpha (an RLE image gets them from undrawn pixels).
            const bool rle = !core && (v.file[30] == 1 || v.file[30] == 2);
            // Checked in one direction only: when v.alpha is false, nothing is asked of
            // info.alpha.
            if (v.alpha && !rle) {
                EXPECT_TRUE(info.alpha);
            }
        }

        // A file cut short of its pixels is refused the same way.
        std::vector<uint8_t> cut(v.file.begin(), v.file.begin() + static_cast<std::ptrdiff_t>(v.needed - 1));
        // Written over the same path, one byte below the shortest length that loads.
        ASSERT_TRUE(bmptest::WriteAll(path, cut));
        // By now the target holds the variant itself, so the refusal must keep a really loaded
        // image, not the filler of Holding.
        const bmptest::Snapshot before = bmptest::Take(target);
        EXPECT_FALSE(CDibLoader::LoadAs32(path.c_str(), &target));
        EXPECT_TRUE(bmptest::Unchanged(before, target));
        EXPECT_NE(DibNS::GetLastDibError(), DibError::None);
    }
}

// One row of the refusal table: a bad file, the error code it must give and a piece of text its
// message must contain.
struct Refusal {
    const char* name;
    std::vector<uint8_t> file;
    DibError error;
    const char* says;  // part of the message
};

// Takes the file by value and returns the changed copy, so one base file serves many cases and
// calls can be nested to change two fields.
std::vector<uint8_t> With(std::vector<uint8_t> file, size_t at, uint32_t value, int bytes = 4) {
    dibfuzz::PutLe(file, at, value, bytes);
    return file;
}

std::vector<Refusal> Refusals() {
    // With 14 + 40 bytes of headers, the three masks lie at 54, 58 and 62. The cases below
    // overwrite them there, and the cut to 60 bytes ends inside the second.
    BmpBuild masks32;
    masks32.width = 1, masks32.height = 1, masks32.bits = 32, masks32.compression = 3;
    masks32.masks = {0xFF0000, 0xFF00, 0xFF};
    masks32.pixels = std::vector<uint8_t>(4, 1);
    const std::vector<uint8_t> m = dibfuzz::Build(masks32);
    BmpBuild rle;
    rle.width = 2, rle.height = 1, rle.bits = 8, rle.compression = 1, rle.palette = {0x102030};
    // A run of two pixels of colour 0, then the pair 0, 1 that ends the bitmap. Dropping the last
    // two bytes removes just that marker.
    rle.pixels = {2, 0, 0, 1};
    const std::vector<uint8_t> r = dibfuzz::Build(rle);
    BmpBuild pal;
    pal.width = 1, pal.height = 1, pal.bits = 8, pal.palette = {0x102030}, pal.pixels = {0, 0, 0, 0};
    const std::vector<uint8_t> p = dibfuzz::Build(pal);
    BmpBuild os2;
    // Compression 3 means Huffman 1D in a 64-byte OS/2 header, but colour masks in a Windows one,
    // so the header size decides how it is read.
    os2.headerSize = 64, os2.width = 1, os2.height = 1, os2.bits = 1, os2.compression = 3, os2.palette = {0, 1};
    os2.pixels = {0, 0, 0, 0};
    // The red mask 0x1F0000 covers bits 16 to 20, which a 16-bit pixel does not have.
    BmpBuild wide16;
    wide16.width = 1, wide16.height = 1, wide16.bits = 16, wide16.compression = 3,
    wide16.masks = {0x1F0000, 0x3E0, 0x1F};
    wide16.pixels = {0, 0, 0, 0};

    // Offsets from the start of the file: the pixel offset is in the 14-byte file header, the
    // others in the header that follows.
    const size_t compression = 30, bits = 28, headerSize = 14, offset = 10;
    // Values are stored low byte first, so 0x4142 turns "BM" into "BA". The green mask 0xFFFF00
    // shares bits 16 to 23 with red. The pixel offset 54 leaves nothing between header and pixels
    // for a colour table. 65536 x 65536 pixels of 4 bytes come to 2^34 bytes, which 32-bit
    // arithmetic would wrap to 0.
    return {
        {"no signature", With(m, 0, 0x4142, 2), DibError::NotAnImage, "signature"},
        {"BI_JPEG", With(m, compression, 4), DibError::Unsupported, "JPEG"},
        {"BI_PNG", With(m, compression, 5), DibError::Unsupported, "PNG"},
        {"CMYK", With(m, compression, 11), DibError::Unsupported, "CMYK"},
        {"OS/2 Huffman 1D", dibfuzz::Build(os2), DibError::Unsupported, "Huffman"},
        {"2 bits per pixel", With(p, bits, 2, 2), DibError::Unsupported, "2 bits"},
        {"64 bits per pixel", With(With(m, bits, 64, 2), compression, 0), DibError::Unsupported, "64 bits"},
        {"24-bit BI_BITFIELDS", With(m, bits, 24, 2), DibError::Corrupt, "24 bits"},
        {"a mask that is not contiguous", With(m, 54, 0xFF00FF), DibError::Unsupported, "not contiguous"},
        {"overlapping masks", With(m, 58, 0xFFFF00), DibError::Unsupported, "overlapping"},
        {"a 16-bit mask past 16 bits", dibfuzz::Build(wide16), DibError::Corrupt, "16 bits"},
        {"masks past the end", std::vector<uint8_t>(m.begin(), m.begin() + 60), DibError::Corrupt, "masks"},
        {"header of 13 bytes", With(m, headerSize, 13), DibError::Corrupt, "13 bytes"},
        {"header past the end", With(m, headerSize, 200), DibError::Corrupt, "past the end"},
        {"top-down RLE", With(r, 22, 0xFFFFFFFFu), DibError::Corrupt, "top-down"},
        {"RLE without its end marker", std::vector<uint8_t>(r.begin(), r.end() - 2), DibError::Corrupt,
         "end-of-bitmap"},
        {"RLE4 at 8 bits", With(r, compression, 2), DibError::Corrupt, "compression 2"},
        {"no room for the colour table", With(p, offset, 54), DibError::Corrupt, "colour table"},
        {"width 0", With(m, 18, 0), DibError::Corrupt, "0 x 1"},
        {"past the section limit", With(With(m, 18, 65536), 22, 65536), DibError::TooLarge, "section limit"},
    };
}

TEST(BmpVariants, RefusalsSayWhyAndLeaveTheTargetUntouched) {
    for (const Refusal& c : Refusals()) {
        SCOPED_TRACE(c.name);
        CDibBitmap target;
        Holding(target);
        const bmptest::Snapshot before = bmptest::Take(target);
        DibNS::ClearLastDibError();
        EXPECT_FALSE(LoadMemory(c.file, c.file.size(), target));
        EXPECT_TRUE(bmptest::Unchanged(before, target));
        EXPECT_EQ(DibNS::GetLastDibError(), c.error);
        // Only a fragment is looked for, so the rest of the message can be reworded without
        // touching the table.
        EXPECT_NE(std::string(DibNS::GetLastDibErrorMessage()).find(c.says), std::string::npos)
            << DibNS::GetLastDibErrorMessage();
        DibNS::DibImageInfo info{};
        // A marker value, to show that a refused query writes nothing into the caller's struct.
        info.width = 77;
        // The headers alone refuse all but a broken RLE stream, which only reading the pixels finds.
        if (std::string(c.says) != "end-of-bitmap") {
            EXPECT_FALSE(CDibLoader::GetImageInfoFromMemory(reinterpret_cast<const char*>(c.file.data()),
                                                            static_cast<int>(c.file.size()), &info));
            EXPECT_EQ(info.width, 77);  // untouched
        }
    }
}

TEST(BmpVariants, TheReadersLimitsComeBeforeAnyAllocation) {
    const BmpVariant v = dibfuzz::Variants()[0];
    CDibBitmap target;
    Holding(target);
    const bmptest::Snapshot before = bmptest::Take(target);
    // One pixel fewer than the image has: a 4 x 3 image would get a limit of 11. The 0 keeps the
    // byte limit out of this check.
    CDibLoader::SetLimits(v.width * v.height - 1, 0);
    EXPECT_FALSE(LoadMemory(v.file, v.file.size(), target));
    EXPECT_EQ(DibNS::GetLastDibError(), DibError::TooLarge);
    EXPECT_TRUE(bmptest::Unchanged(before, target));
    // Now the pixel limit is out of the way, and the file is one byte too long.
    CDibLoader::SetLimits(0, static_cast<int64_t>(v.file.size()) - 1);
    EXPECT_FALSE(LoadMemory(v.file, v.file.size(), target));
    EXPECT_EQ(DibNS::GetLastDibError(), DibError::TooLarge);
    EXPECT_TRUE(bmptest::Unchanged(before, target));
    // The limits belong to the loader and not to a bitmap, so they would carry over into later
    // tests. The checks above are EXPECTs, which lets a failing run still reach this reset.
    CDibLoader::SetLimits(0, 0);
    EXPECT_TRUE(LoadMemory(v.file, v.file.size(), target));
}

}  // namespace

namespace {

// Large 16-bit images take a table of all 65536 values: every value, through both paths, by the formula.
TEST(BmpVariants, SixteenBitPixelsOfEveryValueScaleByExactRounding) {
    for (int width : {256, 1024}) {  // 65536 pixels: one at a time; 262144: the table
        BmpBuild b;
        // The height is 256 for both widths, so each value occurs once in the narrow image and
        // four times in the wide one.
        b.width = width, b.height = 65536 * (width / 256) / width, b.bits = 16, b.compression = 6;
        b.masks = {0x7C00, 0x03E0, 0x001F, 0x8000};
        std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(b.height));
        for (size_t i = 0; i < rows.size(); ++i)
            for (int x = 0; x < width; ++x) rows[i].push_back(static_cast<uint32_t>((i * width + x) & 0xFFFF));
        b.pixels = dibfuzz::Pack(16, rows);
        const std::vector<uint8_t> file = dibfuzz::Build(b);
        CDibBitmap target;
        ASSERT_TRUE(LoadMemory(file, file.size(), target));
        EXPECT_TRUE(target.HasAlphaChannel());
        const uint8_t* px = static_cast<const uint8_t*>(target.GetDibData());
        // Adding half the divisor rounds to the nearest: 16 of 31 gives (8160 + 31) / 62 = 132,
        // where the exact value is about 131.6. The ends stay exact, 0 to 0 and 31 to 255.
        auto scale = [](uint32_t v, uint32_t max) { return static_cast<uint8_t>((v * 255 * 2 + max) / (2 * max)); };
        for (size_t i = 0; i < static_cast<size_t>(width) * b.height; ++i) {
            const uint32_t v = static_cast<uint32_t>(i & 0xFFFF);
            // In section order, blue first. The single alpha bit has no steps between: 0x8000
            // gives 0, 0, 0, 255 and 0x7FFF gives 255, 255, 255, 0.
            const uint8_t expected[4] = {scale(v & 31, 31), scale((v >> 5) & 31, 31), scale((v >> 10) & 31, 31),
                                         static_cast<uint8_t>(v & 0x8000 ? 255 : 0)};
            // An ASSERT, so a wrong scale stops at the first bad value instead of reporting
            // thousands.
            ASSERT_EQ(memcmp(px + 4 * i, expected, 4), 0) << "width " << width << ", value " << v;
        }
    }
}

}  // namespace
