// Reading BMP images from memory: hand-written images of kinds the writer never makes, a table of
// refusals that must leave the target as it was, and 24-bit images of every small width.
#include "../../fuzz/BmpFuzz.h"
#include "BmpTestSupport.h"
#include "core/DibBitmapData.h"
#include "support/LiveObjects.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using DibNS::CDibBitmap;
using DibNS::CDibLoader;

namespace {

constexpr uint8_t F = 0xEE;  // row filler: never read, so never in a decoded pixel

template <size_t N>
bool Load(const uint8_t (&image)[N], CDibBitmap& target, int size = static_cast<int>(N)) {
    return CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(image), size, &target);
}

bool Load(const std::vector<uint8_t>& image, CDibBitmap& target, int size) {
    return CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(image.data()), size, &target);
}

// The images below number their pixel bytes 1, 2, 3, ... in file order, so a correct 24-bit decode
// of a bottom-up image gives pixel x of row i (from the bottom) the bytes n, n+1, n+2 and 255 with
// n = 1 + 3 * (i * width + x).
std::vector<uint8_t> Numbered24(int width, int rows) {
    std::vector<uint8_t> out;
    for (int i = 0; i < rows * width; ++i) {
        for (int k = 1; k <= 3; ++k) out.push_back(static_cast<uint8_t>(3 * i + k));
        out.push_back(255);
    }
    return out;
}

// Expected section bytes from rows given top row first, as a picture is read.
std::vector<uint8_t> BottomUp(std::vector<std::vector<uint8_t>> rowsTopFirst) {
    std::vector<uint8_t> out;
    for (auto row = rowsTopFirst.rbegin(); row != rowsTopFirst.rend(); ++row)
        out.insert(out.end(), row->begin(), row->end());
    return out;
}

// The byte tables are laid out by header field and row: clang-format leaves them as written.
// clang-format off
// 24-bit images of widths 1 to 5, two rows each; rows are filled to a multiple of 4 bytes.
constexpr uint8_t k24Width1[] = {
    'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
    40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 2, 3, F,
    4, 5, 6, F,
};
static_assert(sizeof k24Width1 == 54 + 2 * 4, "stride 4");

constexpr uint8_t k24Width2[] = {
    'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
    40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 2, 3, 4, 5, 6, F, F,
    7, 8, 9, 10, 11, 12, F, F,
};
static_assert(sizeof k24Width2 == 54 + 2 * 8, "stride 8");

constexpr uint8_t k24Width3[] = {
    'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
    40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 2, 3, 4, 5, 6, 7, 8, 9, F, F, F,
    10, 11, 12, 13, 14, 15, 16, 17, 18, F, F, F,
};
static_assert(sizeof k24Width3 == 54 + 2 * 12, "stride 12");

constexpr uint8_t k24Width4[] = {
    'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
    40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
};
static_assert(sizeof k24Width4 == 54 + 2 * 12, "stride 12, no filler");

// Width 5: stride 16, and the last row ends without its filler byte (54 + 16 + 15 bytes).
constexpr uint8_t k24Width5[] = {
    'B', 'M', 85, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
    40, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 32, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, F,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
};
static_assert(sizeof k24Width5 == 85, "the last row has no filler");

// 32-bit, 2 x 1, pixels at offset 60: bytes 54 to 59 are skipped.
constexpr uint8_t k32Offset60[] = {
    'B', 'M', 68, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0,
    40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 8, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    F, F, F, F, F, F,
    1, 2, 3, 4, 5, 6, 7, 8,
};
static_assert(sizeof k32Offset60 == 60 + 8, "pixels at 60");

// 32-bit, 1 x 1, biCompression BI_BITFIELDS: read as B, G, R, A all the same.
constexpr uint8_t k32Bitfields[] = {
    'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
    40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 32, 0, 3, 0, 0, 0, 4, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x10, 0x20, 0x30, 0x40,
};
static_assert(sizeof k32Bitfields == 58, "one pixel");

// 24-bit, 2 x 2, 108-byte info header (colour masks, colour space, end points, gamma after the first
// 40 bytes); pixels at 14 + 108 = 122.
constexpr uint8_t k24Info108[] = {
    'B', 'M', 138, 0, 0, 0, 0, 0, 0, 0, 122, 0, 0, 0,
    108, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
    0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF,  // masks R, G, B, A
    'B', 'G', 'R', 's',                                          // LCS_sRGB
    F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F,        // end points: 36 bytes
    F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F,
    F, F, F, F, F, F, F, F, F, F, F, F,                          // gamma: 12 bytes
    1, 2, 3, 4, 5, 6, F, F,
    7, 8, 9, 10, 11, 12, F, F,
};
static_assert(sizeof k24Info108 == 14 + 108 + 16, "V4 header");

// 32-bit, 1 x 2, 124-byte info header with BI_BITFIELDS; pixels at 14 + 124 = 138.
constexpr uint8_t k32Info124[] = {
    'B', 'M', 146, 0, 0, 0, 0, 0, 0, 0, 138, 0, 0, 0,
    124, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, 3, 0, 0, 0, 8, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF,
    'B', 'G', 'R', 's',
    F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F,
    F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F,
    F, F, F, F, F, F, F, F, F, F, F, F,
    4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // intent, profile data and size, reserved
    1, 2, 3, 4,
    5, 6, 7, 8,
};
static_assert(sizeof k32Info124 == 14 + 124 + 8, "V5 header");

// Top-down (negative height): the first row in the file is the top row.
constexpr uint8_t k24TopDown[] = {
    'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
    40, 0, 0, 0, 2, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,  // 2 x -3
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 2, 3, 4, 5, 6, F, F,        // top
    7, 8, 9, 10, 11, 12, F, F,     // middle
    13, 14, 15, 16, 17, 18, F, F,  // bottom
};
static_assert(sizeof k24TopDown == 54 + 3 * 8, "three rows");

constexpr uint8_t k32TopDown[] = {
    'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
    40, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0, 0, 0, 0, 0, 8, 0, 0, 0,  // 1 x -2
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 2, 3, 4,  // top
    5, 6, 7, 8,  // bottom
};
static_assert(sizeof k32TopDown == 54 + 2 * 4, "two rows");

// 55 bytes, the smallest image that passes the size test: a 1 x 1 24-bit image at offset 52 whose
// pixel overlaps the header's last two bytes.
constexpr uint8_t k55Bytes[] = {
    'B', 'M', 55, 0, 0, 0, 0, 0, 0, 0, 52, 0, 0, 0,
    40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x61, 0x62,
    0x63,
};
static_assert(sizeof k55Bytes == 55, "55 bytes");
// clang-format on

struct HandImage {
    const char* name;
    const uint8_t* data;
    int size;
    int width, height;
    bool alpha;
    std::vector<uint8_t> pixels;  // the section's bytes, bottom row first
};

template <size_t N>
HandImage Hand(const char* name, const uint8_t (&data)[N], int width, int height, bool alpha,
               std::vector<uint8_t> pixels) {
    return {name, data, static_cast<int>(N), width, height, alpha, std::move(pixels)};
}

TEST(BmpRead, HandWrittenImagesDecodeExactly) {
    const std::vector<HandImage> images = {
        Hand("24-bit width 1", k24Width1, 1, 2, false, Numbered24(1, 2)),
        Hand("24-bit width 2", k24Width2, 2, 2, false, Numbered24(2, 2)),
        Hand("24-bit width 3", k24Width3, 3, 2, false, Numbered24(3, 2)),
        Hand("24-bit width 4", k24Width4, 4, 2, false, Numbered24(4, 2)),
        Hand("24-bit width 5, last row unpadded", k24Width5, 5, 2, false, Numbered24(5, 2)),
        Hand("32-bit at offset 60", k32Offset60, 2, 1, true, {1, 2, 3, 4, 5, 6, 7, 8}),
        Hand("32-bit BI_BITFIELDS", k32Bitfields, 1, 1, true, {0x10, 0x20, 0x30, 0x40}),
        Hand("24-bit, 108-byte info header", k24Info108, 2, 2, false, Numbered24(2, 2)),
        Hand("32-bit, 124-byte info header", k32Info124, 1, 2, true, {1, 2, 3, 4, 5, 6, 7, 8}),
        Hand("24-bit top-down", k24TopDown, 2, 3, false,
             BottomUp(
                 {{1, 2, 3, 255, 4, 5, 6, 255}, {7, 8, 9, 255, 10, 11, 12, 255}, {13, 14, 15, 255, 16, 17, 18, 255}})),
        Hand("32-bit top-down", k32TopDown, 1, 2, true, BottomUp({{1, 2, 3, 4}, {5, 6, 7, 8}})),
        Hand("55 bytes", k55Bytes, 1, 1, false, {0x61, 0x62, 0x63, 255}),
    };
    for (const HandImage& image : images) {
        SCOPED_TRACE(image.name);
        for (bool alphaBefore : {false, true}) {
            CDibBitmap target;
            target.SetAlpha(alphaBefore);
            ASSERT_TRUE(CDibLoader::LoadAs32FromMemory(reinterpret_cast<const char*>(image.data), image.size, &target));
            SIZE size{};
            ASSERT_TRUE(target.GetBitmapSize(size));
            EXPECT_EQ(size.cx, image.width);
            EXPECT_EQ(size.cy, image.height);
            EXPECT_EQ(target.HasAlphaChannel(), image.alpha);
            EXPECT_EQ(bmptest::Take(target).bytes, image.pixels);
            // Always stored bottom-up, whatever the file's row order.
            EXPECT_GT(DibNS::DibBitmapAccess::Of(target).infoHeader.biHeight, 0);
        }
    }
}

TEST(BmpRead, ReplacesTheTargetsImageAndFreesTheOldSection) {
    CDibBitmap target;
    ASSERT_TRUE(target.Create(7, 7));
    target.SetAlpha(true);
    const int liveBefore = dibtest::LiveObjects(OBJ_BITMAP);
    ASSERT_TRUE(Load(k24Width3, target));
    EXPECT_EQ(dibtest::LiveObjects(OBJ_BITMAP), liveBefore);
    EXPECT_FALSE(target.HasAlphaChannel());
    EXPECT_EQ(target.GetDibByteSize(), 3 * 2 * 4);
    EXPECT_EQ(GetObjectType(target.GetHandle()), static_cast<DWORD>(OBJ_BITMAP));
}

// A valid 32-bit 3 x 2 image and a 24-bit 5 x 2 one (last row unpadded), to be broken one field at a time.
std::vector<uint8_t> Valid32() { return dibfuzz::MakeImage(3, 2, 32, 54); }
std::vector<uint8_t> Valid24() {
    std::vector<uint8_t> image = dibfuzz::MakeImage(5, 2, 24, 54);
    image.pop_back();
    return image;
}

void Put32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put16(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    image[at] = static_cast<uint8_t>(value);
    image[at + 1] = static_cast<uint8_t>(value >> 8);
}

struct Refusal {
    std::string name;
    std::vector<uint8_t> image;
    int size;  // as passed; may differ from image.size()
};

Refusal Field(std::string name, std::vector<uint8_t> image, size_t at, uint32_t value, int bytes = 4) {
    if (bytes == 4) Put32(image, at, value);
    else Put16(image, at, value);
    const int size = static_cast<int>(image.size());
    return {std::move(name), std::move(image), size};
}

std::vector<Refusal> Refusals() {
    std::vector<Refusal> cases;
    const std::vector<uint8_t> v32 = Valid32(), v24 = Valid24();
    const int n32 = static_cast<int>(v32.size()), n24 = static_cast<int>(v24.size());
    cases.push_back({"size 0", v32, 0});
    cases.push_back({"size 54", v32, 54});
    cases.push_back({"55 bytes, short of the pixels", v32, 55});
    cases.push_back({"32-bit one byte short", v32, n32 - 1});
    cases.push_back({"24-bit one byte short", v24, n24 - 1});
    cases.push_back({"size -1", v32, -1});
    cases.push_back({"size -78", v32, -n32});
    cases.push_back({"size INT_MIN", v32, INT_MIN});
    cases.push_back(Field("type 'MB'", v32, 0, 0x424D, 2));
    cases.push_back(Field("type 'BA'", v32, 0, 0x4142, 2));
    cases.push_back(Field("type 0", v32, 0, 0, 2));
    // Depths no BMP has, and 1, 4 and 8 bits with no room for a colour table before the pixels at 54 (16
    // bits are read: 5-5-5 pixels).
    for (uint32_t bits : {0u, 1u, 2u, 4u, 8u, 48u, 64u, 0xFFFFu})
        cases.push_back(Field("bit depth " + std::to_string(bits), v32, 28, bits, 2));
    cases.push_back(Field("width 0", v32, 18, 0));
    cases.push_back(Field("width -3", v32, 18, static_cast<uint32_t>(-3)));
    cases.push_back(Field("width INT_MIN", v32, 18, 0x80000000u));
    cases.push_back(Field("height 0", v32, 22, 0));
    cases.push_back(Field("height INT_MIN", v32, 22, 0x80000000u));
    cases.push_back(Field("24-bit height INT_MIN", v24, 22, 0x80000000u));
    // Byte counts that wrap in 32 bits (to 0 or to a few bytes) or pass INT_MAX.
    std::vector<uint8_t> huge = Valid32();
    Put32(huge, 18, 65536);
    cases.push_back(Field("65536 x 65536", huge, 22, 65536));
    std::vector<uint8_t> widest = Valid32();
    Put32(widest, 18, 0x7FFFFFFFu);  // the byte count overflows even a signed 64-bit product
    cases.push_back(Field("0x7FFFFFFF x 0x7FFFFFFF", widest, 22, 0x7FFFFFFFu));
    cases.push_back(Field("0x7FFFFFFF x -0x7FFFFFFF", widest, 22, 0x80000001u));
    cases.push_back(Field("0x40000000 x 1", Field("", v32, 22, 1).image, 18, 0x40000000u));
    cases.push_back(Field("24-bit width 0x55555556", Field("", v24, 22, 1).image, 18, 0x55555556u));
    cases.push_back(Field("24-bit width 0x7FFFFFFF", v24, 18, 0x7FFFFFFFu));
    std::vector<uint8_t> big = Valid32();
    Put32(big, 18, 16384);
    cases.push_back(Field("16384 x 32768 (2^31 bytes)", big, 22, 32768));
    cases.push_back(Field("1 x -2^29 (top-down, 2^31 bytes)", Field("", v32, 18, 1).image, 22, 0xE0000000u));
    // Offsets past the end, or near 4 GiB where 32-bit sums wrap.
    cases.push_back(Field("offset at the end", v32, 10, static_cast<uint32_t>(n32)));
    cases.push_back(Field("offset one too far", v32, 10, 55));
    cases.push_back(Field("offset 0x80000000", v32, 10, 0x80000000u));
    cases.push_back(Field("offset 4 GiB - 24 (sum wraps to 0)", v32, 10, 0xFFFFFFE8u));
    cases.push_back(Field("offset 4 GiB - 1", v32, 10, 0xFFFFFFFFu));
    cases.push_back(Field("24-bit offset 4 GiB - 16", v24, 10, 0xFFFFFFF0u));
    return cases;
}

TEST(BmpRead, RefusedImagesLeaveTheTargetAsItWas) {
    const std::vector<uint8_t> good = Valid32();
    for (const Refusal& refusal : Refusals()) {
        SCOPED_TRACE(refusal.name);
        ASSERT_LE(refusal.size, static_cast<int>(refusal.image.size()));
        // A target holding an image, and an empty one.
        CDibBitmap target;
        ASSERT_TRUE(Load(good, target, static_cast<int>(good.size())));
        const bmptest::Snapshot before = bmptest::Take(target);
        CDibBitmap empty;
        empty.SetAlpha(true);
        const bmptest::Snapshot emptyBefore = bmptest::Take(empty);
        const int live = dibtest::LiveObjectsTotal();

        EXPECT_FALSE(Load(refusal.image, target, refusal.size));
        EXPECT_TRUE(bmptest::Unchanged(before, target));
        EXPECT_FALSE(Load(refusal.image, empty, refusal.size));
        EXPECT_TRUE(bmptest::Unchanged(emptyBefore, empty));
        EXPECT_EQ(dibtest::LiveObjectsTotal(), live);
    }
}

TEST(BmpRead, ExactSizeLoadsAndTheLimitsOfTheSizeTest) {
    // Exactly the bytes the pixels need: loads. The size limit of a section is met, not passed.
    CDibBitmap target;
    EXPECT_TRUE(Load(Valid32(), target, static_cast<int>(Valid32().size())));
    EXPECT_TRUE(Load(Valid24(), target, static_cast<int>(Valid24().size())));
    EXPECT_TRUE(Load(k55Bytes, target));
    EXPECT_FALSE(Load(k55Bytes, target, 54));
    EXPECT_FALSE(CDibLoader::LoadAs32FromMemory(nullptr, 100, &target));
}

TEST(BmpRead, TwentyFourBitImagesOfEveryWidthMatchTheModel) {
    // Bottom-up with and without row filler (width % 4 == 0 has none and decodes as one long row),
    // top-down, and a last row without filler; for every width to past a few SIMD steps.
    for (int width = 1; width <= 70; ++width) {
        for (int height : {1, 3, -2}) {
            for (bool trimLast : {false, true}) {
                std::vector<uint8_t> image = dibfuzz::MakeImage(width, height, 24, width % 2 ? 54 : 57);
                const size_t filler = (4 - (width * 3) % 4) % 4;
                if (trimLast) image.resize(image.size() - filler);
                SCOPED_TRACE("width " + std::to_string(width) + " height " + std::to_string(height) +
                             (trimLast ? " trimmed" : ""));
                int w = 0, rows = 0;
                bool alpha = true;
                std::vector<uint8_t> expected;
                ASSERT_EQ(dibfuzz::ModelDecode(image.data(), image.size(), w, rows, alpha, expected),
                          dibfuzz::Model::Decoded);
                CDibBitmap target;
                ASSERT_TRUE(Load(image, target, static_cast<int>(image.size())));
                ASSERT_EQ(bmptest::Take(target).bytes, expected);
                EXPECT_FALSE(target.HasAlphaChannel());
            }
        }
    }
}

}  // namespace
