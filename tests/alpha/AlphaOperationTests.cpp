// CDibAlpha's in-memory operations on bitmaps: exact pixel sets for any int rectangle, the Over rule on
// transparent, translucent and opaque targets, frames compositing each pixel once, alpha repair after the
// graphics services' drawing, premultiplying a region, and the failure record.
#include "support/Bitmaps.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

using DibNS::CDibAlpha;
using DibNS::CDibBitmap;
using DibNS::DibArgb;
using dibtest::Filled;
using dibtest::Painted;
using dibtest::PixelAt;

namespace {

constexpr uint32_t kSentinel = 0xC0777777;

// Over of one colour onto one pixel, through a 1 x 1 bitmap.
uint32_t OverOne(uint32_t argb, uint32_t pixel) {
    CDibBitmap b = Filled(1, 1, pixel);
    EXPECT_TRUE(CDibAlpha::FillOver(&b, nullptr, argb));
    return PixelAt(b, 0, 0);
}

}  // namespace

TEST(AlphaFill, WritesExactlyTheClippedRectangle) {
    struct Case {
        RECT rect;
        const char* painted;  // 6 x 4
    };
    const Case cases[] = {
        {{2, 1, 5, 3}, "......|..###.|..###.|......"},
        {{-2, -1, 2, 2}, "##....|##....|......|......"},
        {{4, 2, 9, 9}, "......|......|....##|....##"},
        {{5, 3, 2, 1}, "......|......|......|......"},  // inverted: nothing
        {{2, 2, 2, 4}, "......|......|......|......"},
        {{7, 0, 9, 4}, "......|......|......|......"},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, "######|######|######|######"},
        {{INT_MAX - 1, 0, INT_MAX, 4}, "......|......|......|......"},
        {{INT_MIN, 3, INT_MIN + 10, INT_MAX}, "......|......|......|......"},
        {{5, INT_MIN, INT_MAX, 1}, ".....#|......|......|......"},
    };
    for (const Case& c : cases) {
        for (bool over : {false, true}) {
            CDibBitmap target = Filled(6, 4, kSentinel);
            const uint32_t colour = DibArgb(0x80, 0x11, 0x22, 0x33);
            EXPECT_TRUE(over ? CDibAlpha::FillOver(&target, &c.rect, colour)
                             : CDibAlpha::FillArgb(&target, &c.rect, colour));
            EXPECT_EQ(Painted(target, kSentinel), c.painted) << (over ? "FillOver" : "FillArgb");
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x)
                    if (!over && PixelAt(target, x, y) != kSentinel) {
                        EXPECT_EQ(PixelAt(target, x, y), colour);
                    }
        }
    }
    CDibBitmap whole = Filled(3, 2, kSentinel);
    EXPECT_TRUE(CDibAlpha::FillArgb(&whole, nullptr, 0x01020304u));
    EXPECT_EQ(Painted(whole, 0x01020304u), "...|...");
}

// Worked examples of the Over rule on transparent, translucent and opaque pixels.
TEST(AlphaFill, OverFollowsTheStraightAlphaRule) {
    struct Case {
        uint32_t colour, pixel, want;
    };
    const Case cases[] = {
        {0x80FF0000u, 0x00000000u, 0x80FF0000u},  // a transparent pixel takes the colour itself
        {0x80FF0000u, 0x00123456u, 0x80FF0000u},  // ... whatever colour it held
        {0x00FF0000u, 0x40123456u, 0x40123456u},  // alpha 0 changes nothing
        {0xFF336699u, 0x40123456u, 0xFF336699u},  // alpha 255 replaces
        // db = (255 * 127 + 127) / 255 = 127, out 255; red (255 * 128 + 127) / 255 = 128,
        // blue (255 * 127 + 127) / 255 = 127
        {0x80FF0000u, 0xFF0000FFu, 0xFF80007Fu},
        // red 50% over blue 50%: db = (128 * 127 + 127) / 255 = 64, out 192;
        // red (255 * 128 + 96) / 192 = 170, blue (255 * 64 + 96) / 192 = 85
        {0x80FF0000u, 0x800000FFu, 0xC0AA0055u},
        // 10 over 10 at alpha 100 stays 10 (AlphaDrawTo's truncation would give 9)
        {0x640A0A0Au, 0xFF0A0A0Au, 0xFF0A0A0Au},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OverOne(c.colour, c.pixel), c.want) << std::hex << c.colour << " over " << c.pixel;
}

TEST(AlphaFill, TwoHalfLayersOnATransparentTargetEqualOneLayerOfTheirUnion) {
    // 50% white then 50% white on a transparent pixel: alpha 192 (1 - 0.5 * 0.5), colour white.
    CDibBitmap b = Filled(2, 1, 0);
    CDibAlpha::FillOver(&b, nullptr, 0x80FFFFFFu);
    CDibAlpha::FillOver(&b, nullptr, 0x80FFFFFFu);
    EXPECT_EQ(PixelAt(b, 0, 0), 0xC0FFFFFFu);
}

TEST(AlphaFrame, BorderPixelsOnceEach) {
    struct Case {
        RECT rect;
        const char* painted;  // 6 x 4
    };
    const Case cases[] = {
        {{0, 0, 4, 3}, "####..|#..#..|####..|......"},
        {{1, 1, 2, 4}, "......|.#....|.#....|.#...."},    // one column
        {{0, 2, 6, 3}, "......|......|######|......"},    // one row
        {{-1, -1, 7, 5}, "......|......|......|......"},  // the border lies outside
        {{3, 1, 1, 3}, "......|......|......|......"},    // inverted
        {{INT_MIN, 1, INT_MAX, 3}, "......|######|######|......"},
    };
    for (const Case& c : cases) {
        CDibBitmap opaque = Filled(6, 4, kSentinel);
        EXPECT_TRUE(CDibAlpha::FrameArgb(&opaque, &c.rect, 0xFF102030u));
        EXPECT_EQ(Painted(opaque, kSentinel), c.painted);
        // Translucent white on a transparent target: a pixel composited twice would have alpha 192.
        CDibBitmap clear = Filled(6, 4, 0);
        EXPECT_TRUE(CDibAlpha::FrameOver(&clear, &c.rect, 0x80FFFFFFu));
        EXPECT_EQ(Painted(clear, 0), c.painted);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                if (PixelAt(clear, x, y) != 0) {
                    EXPECT_EQ(PixelAt(clear, x, y), 0x80FFFFFFu) << x << "," << y;
                }
    }
}

TEST(AlphaRepair, SetsOnlyTheAlphaByteAfterGraphicsServicesDrawing) {
    CDibBitmap b = Filled(5, 3, 0xFF404040u);
    const RECT fill{1, 0, 4, 2};
    DibNS::CDibDrawAction::FillColor(&b, &fill, RGB(0x10, 0x20, 0x30));  // alpha 0 there, by the platform
    GdiFlush();
    EXPECT_EQ(PixelAt(b, 1, 0) >> 24, 0u);
    EXPECT_TRUE(CDibAlpha::MakeOpaque(&b, &fill));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x < 4 && y < 2;
            EXPECT_EQ(PixelAt(b, x, y), inside ? 0xFF102030u : 0xFF404040u) << x << "," << y;
        }
    const RECT half{INT_MIN, INT_MIN, 2, INT_MAX};
    EXPECT_TRUE(CDibAlpha::SetAlphaRect(&b, &half, 0x42));
    EXPECT_EQ(PixelAt(b, 0, 2), 0x42404040u);
    EXPECT_EQ(PixelAt(b, 1, 1), 0x42102030u);
    EXPECT_EQ(PixelAt(b, 2, 1), 0xFF102030u);
}

TEST(AlphaPremultiply, RegionInPlaceAndBack) {
    CDibBitmap b = Filled(4, 2, 0x80FF8040u);
    const RECT left{0, 0, 2, 2};
    EXPECT_TRUE(CDibAlpha::Premultiply(&b, &left));
    // (255 * 128 + 127) / 255 = 128, (128 * 128 + 127) / 255 = 64, (64 * 128 + 127) / 255 = 32
    EXPECT_EQ(PixelAt(b, 0, 0), 0x80804020u);
    EXPECT_EQ(PixelAt(b, 1, 1), 0x80804020u);
    EXPECT_EQ(PixelAt(b, 2, 0), 0x80FF8040u);
    EXPECT_TRUE(CDibAlpha::Unpremultiply(&b, nullptr));
    // back: (128 * 255 + 64) / 128 = 255, (64 * 255 + 64) / 128 = 128, (32 * 255 + 64) / 128 = 64; the
    // untouched right half, read as premultiplied, is clamped.
    EXPECT_EQ(PixelAt(b, 0, 0), 0x80FF8040u);
    EXPECT_EQ(PixelAt(b, 3, 0), 0x80FFFF80u);
}

TEST(AlphaFailures, RecordAReasonAndChangeNothing) {
    CDibBitmap empty;
    CDibBitmap b = Filled(2, 2, kSentinel);
    const RECT r{0, 0, 2, 2};
    DibNS::ClearLastDibError();
    EXPECT_FALSE(CDibAlpha::FillArgb(nullptr, &r, 0));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::InvalidArgument);
    DibNS::ClearLastDibError();
    EXPECT_FALSE(CDibAlpha::FillOver(&empty, &r, 0x80000000u));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::InvalidArgument);
    EXPECT_NE(std::string(DibNS::GetLastDibErrorMessage()).find("empty"), std::string::npos);
    for (int bad : {-1, 256, INT_MIN, INT_MAX}) {
        DibNS::ClearLastDibError();
        EXPECT_FALSE(CDibAlpha::SetAlphaRect(&b, &r, bad));
        EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::InvalidArgument);
    }
    EXPECT_EQ(Painted(b, kSentinel), "..|..");
    for (auto op : {CDibAlpha::FrameArgb, CDibAlpha::FrameOver}) EXPECT_FALSE(op(&empty, nullptr, 0));
    EXPECT_FALSE(CDibAlpha::MakeOpaque(&empty, nullptr));
    EXPECT_FALSE(CDibAlpha::Premultiply(nullptr, nullptr));
    EXPECT_FALSE(CDibAlpha::Unpremultiply(&empty, nullptr));
    // A success leaves the record as it was.
    DibNS::ClearLastDibError();
    EXPECT_FALSE(CDibAlpha::MakeOpaque(nullptr, nullptr));
    EXPECT_TRUE(CDibAlpha::MakeOpaque(&b, nullptr));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::InvalidArgument);
}
