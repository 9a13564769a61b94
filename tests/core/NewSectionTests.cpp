// Operations that give their target a new section and write all of it (CloneTo, GrayTo, the BMP
// reader, copying a bitmap) may get that section's memory unzeroed, from a section freed just before:
// every byte of the result must still be theirs. A freed bitmap of the same size, filled with a
// marker, is what such memory would show.
#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;

// Big enough for memory that is mapped and kept for reuse, odd enough that a 24-bit row has filler.
constexpr int kWidth = 1001;
constexpr int kHeight = 301;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;

uint32_t Pattern(size_t i) {
    uint32_t v = static_cast<uint32_t>(i) * 0x9E3779B1u;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    return v ^ (v >> 12);
}

void FillPattern(CDibBitmap& bitmap) {
    uint8_t* bits = static_cast<uint8_t*>(bitmap.GetWriteDibData());
    for (size_t i = 0; i < kBytes / 4; ++i) {
        const uint32_t v = Pattern(i);
        memcpy(bits + 4 * i, &v, 4);
    }
}

// Makes and frees bitmaps of the size, filled with a marker byte, so that the next section of that
// size may well be made on their memory.
void LeaveDirtyMemory() {
    for (int i = 0; i < 2; ++i) {
        CDibBitmap dirty;
        ASSERT_TRUE(dirty.Create(kWidth, kHeight));
        memset(dirty.GetWriteDibData(), 0xCD, kBytes);
    }
}

std::vector<uint8_t> Bytes(const CDibBitmap& bitmap) {
    const uint8_t* bits = static_cast<const uint8_t*>(bitmap.GetDibData());
    return bits ? std::vector<uint8_t>(bits, bits + bitmap.GetDibByteSize()) : std::vector<uint8_t>();
}

// A BMP file of the test size: 24 or 32 bits, bottom-up or top-down, pixels from the pattern; the
// expected 32-bit image (bottom row first) beside it.
struct BmpCase {
    std::vector<char> file;
    std::vector<uint8_t> expected;
};
BmpCase MakeBmp(int bits, bool topDown) {
    const size_t rowBytes = static_cast<size_t>(kWidth) * (bits / 8);
    const size_t stride = (rowBytes + 3) & ~size_t(3);
    BmpCase c;
    c.file.assign(54 + stride * kHeight, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) c.file[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, 0x4D42, 2);
    put(2, static_cast<uint32_t>(c.file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, kWidth, 4);
    put(22, static_cast<uint32_t>(topDown ? -kHeight : kHeight), 4);
    put(26, 1, 2);
    put(28, static_cast<uint32_t>(bits), 2);
    c.expected.assign(kBytes, 0);
    for (int row = 0; row < kHeight; ++row) {  // row of the image, bottom first
        const size_t fileRow = topDown ? static_cast<size_t>(kHeight - 1 - row) : static_cast<size_t>(row);
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(row) * kWidth + x;
            const uint32_t v = Pattern(i);
            uint8_t px[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                             static_cast<uint8_t>(v >> 24)};
            if (bits == 24) px[3] = 0xFF;
            memcpy(&c.file[54 + fileRow * stride + static_cast<size_t>(x) * (bits / 8)], px,
                   static_cast<size_t>(bits / 8));
            memcpy(&c.expected[4 * i], px, 4);
        }
    }
    return c;
}

}  // namespace

TEST(NewSections, OperationsThatWriteTheWholeSectionShowNoEarlierMemory) {
    CDibBitmap source;
    ASSERT_TRUE(source.Create(kWidth, kHeight));
    FillPattern(source);
    const std::vector<uint8_t> original = Bytes(source);
    std::vector<uint8_t> gray = original;
    for (size_t i = 0; i < kBytes; i += 4) {
        const uint8_t g = static_cast<uint8_t>((gray[i] + gray[i + 1] + gray[i + 2]) / 3);
        gray[i] = gray[i + 1] = gray[i + 2] = g;
    }

    struct Case {
        const char* name;
        std::function<bool(CDibBitmap&)> run;
        std::vector<uint8_t> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"CloneTo", [&](CDibBitmap& t) { return CDibDrawAction::CloneTo(&t, &source); }, original});
    cases.push_back({"GrayTo", [&](CDibBitmap& t) { return CDibDrawAction::GrayTo(&t, &source); }, gray});
    cases.push_back({"assignment", [&](CDibBitmap& t) { return !(t = source).IsFailed(); }, original});
    const char* const bmpNames[2][2] = {{"24-bit BMP", "24-bit top-down BMP"}, {"32-bit BMP", "32-bit top-down BMP"}};
    for (int bits : {24, 32})
        for (bool topDown : {false, true}) {
            auto bmp = std::make_shared<BmpCase>(MakeBmp(bits, topDown));
            auto decode = [bmp](CDibBitmap& t) {
                return DibNS::CDibLoader::LoadAs32FromMemory(bmp->file.data(), static_cast<int>(bmp->file.size()), &t);
            };
            cases.push_back({bmpNames[bits / 32][topDown ? 1 : 0], decode, bmp->expected});
        }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LeaveDirtyMemory();
        CDibBitmap target;
        ASSERT_TRUE(c.run(target));
        EXPECT_TRUE(Bytes(target) == c.expected);
    }
}

TEST(NewSections, CreateAndGenerateDibStillStartFromZero) {
    // Create's pixels are as the platform makes a new section, and every platform makes them zero;
    // GenerateDib from an empty source leaves its section as made.
    LeaveDirtyMemory();
    CDibBitmap created;
    ASSERT_TRUE(created.Create(kWidth, kHeight));
    EXPECT_TRUE(Bytes(created) == std::vector<uint8_t>(kBytes, 0));

    LeaveDirtyMemory();
    CDibBitmap generated, empty;
    const RECT outer{0, 0, 10, 10}, center{3, 3, 7, 7};
    ASSERT_TRUE(CDibDrawAction::GenerateDib(&generated, &empty, outer, center, kWidth, kHeight));
    EXPECT_TRUE(Bytes(generated) == std::vector<uint8_t>(kBytes, 0));
}
