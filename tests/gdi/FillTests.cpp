// Filling, framing and inverting rectangles of a bitmap: exact pixel sets, clipping, inverted
// rectangles, and the pooled DCs' state afterwards.
#include "gdi/GdiTestSupport.h"

#include <string>

using namespace gditest;
using DibNS::CDibDrawAction;

namespace {

// The value differs from each fill colour used here in its colour bytes, and inverting it gives
// 0xC0888888, so a drawn pixel can't be mistaken for an untouched one even if its alpha survives.
constexpr uint32_t kSentinel = 0xC0777777;

// One character per pixel, '#' where the value is no longer the sentinel, with rows from the top
// separated by '|'. It shows where something was drawn, not which colour, so colours are checked
// separately.
std::string Painted(const CDibBitmap& bitmap) { return dibtest::Painted(bitmap, kSentinel); }

}  // namespace

TEST(FillColor, SetsExactlyTheRectangleToTheColour) {
    struct Case {
        RECT rect;
        const char* painted;  // 6 x 4
    };
    // Right and bottom are exclusive: {2, 1, 5, 3} covers columns 2..4 of rows 1..2.
    const Case cases[] = {
        {{2, 1, 5, 3}, "......|..###.|..###.|......"},
        {{-2, -1, 2, 2}, "##....|##....|......|......"},
        {{4, 2, 9, 9}, "......|......|....##|....##"},
        {{5, 3, 2, 1}, "......|..###.|..###.|......"},  // inverted: the same rectangle
        {{2, 2, 2, 4}, "......|......|......|......"},
        {{7, 0, 9, 4}, "......|......|......|......"},
    };
    for (const Case& c : cases) {
        CDibBitmap target = Make(6, 4, kSentinel);
        CDibDrawAction::FillColor(&target, &c.rect, RGB(0x11, 0x22, 0x33));
        EXPECT_EQ(Painted(target), c.painted);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                if (Pixel(target, x, y) != kSentinel) {
                    // RGB() keeps red in the low byte while the pixel has blue there, so RGB(0x11,
                    // 0x22, 0x33) must read back as 0x112233. Alpha is masked off because the test
                    // makes no promise about it.
                    EXPECT_EQ(Pixel(target, x, y) & 0x00FFFFFF, 0x00112233u);
                }
    }
}

TEST(FrameRect, DrawsTheBorderInsideTheRectangle) {
    struct Case {
        RECT rect;
        const char* painted;  // 6 x 6
    };
    // The edges belong to the unclipped rectangle: {-2, -1, 3, 3} shows just its right column 2
    // and bottom row 2, and no new border appears along the bitmap's edge. A rectangle one pixel
    // wide becomes a plain line.
    const Case cases[] = {
        {{0, 0, 4, 3}, "####..|#..#..|####..|......|......|......"},
        {{1, 1, 2, 4}, "......|.#....|.#....|.#....|......|......"},
        {{0, 0, 2, 5}, "##....|##....|##....|##....|##....|......"},
        {{-2, -1, 3, 3}, "..#...|..#...|###...|......|......|......"},
        {{3, 4, 8, 9}, "......|......|......|......|...###|...#.."},
        {{4, 3, 0, 0}, "......|......|......|......|......|......"},  // inverted: nothing
        {{2, 2, 2, 5}, "......|......|......|......|......|......"},
    };
    for (const Case& c : cases) {
        CDibBitmap target = Make(6, 6, kSentinel);
        CDibDrawAction::FrameRect(&target, &c.rect, RGB(0x11, 0x22, 0x33));
        EXPECT_EQ(Painted(target), c.painted);
        // Pixel (0, 0) is a corner of the frame only in these cases; the inverted {4, 3, 0, 0}
        // starts at 4 and is left out.
        if (c.rect.left == 0 && c.rect.top == 0) {
            EXPECT_EQ(Pixel(target, 0, 0) & 0x00FFFFFF, 0x00112233u);
        }
    }
}

TEST(DrawInvert, ExclusiveOrsTheColourAndASecondCallRestores) {
    CDibBitmap target = Make(10, 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) dibtest::SetPixelAt(target, x, y, Named(x, y, 0x5A) | 0x80000000);
    // Comparing the raw bytes later also covers alpha and the pixels outside the rectangle.
    const std::vector<uint8_t> original = dibtest::Bytes(target);
    const RECT rect{3, 4, 6, 8};
    CDibDrawAction::DrawInvert(&target, &rect, 0x00FFFFFF);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const uint32_t before = Named(x, y, 0x5A) | 0x80000000;
            const bool inside = x >= 3 && x < 6 && y >= 4 && y < 8;
            // Blue, green and red inverted; the alpha byte kept.
            ASSERT_EQ(Pixel(target, x, y), inside ? before ^ 0x00FFFFFF : before) << x << "," << y;
        }
    CDibDrawAction::DrawInvert(&target, &rect, 0x00FFFFFF);
    EXPECT_EQ(dibtest::Bytes(target), original);
    // The rectangle is back to its original content here, so a zero colour must leave every byte
    // as it was.
    CDibDrawAction::DrawInvert(&target, &rect, 0);
    EXPECT_EQ(dibtest::Bytes(target), original);
    // Another colour: its blue, green and red are laid over each pixel.
    CDibDrawAction::DrawInvert(&target, &rect, RGB(0x01, 0x02, 0x04));
    // Three different channel values reveal a swapped byte order, which white cannot: 0x805A0403
    // becomes 0x805B0607.
    EXPECT_EQ(Pixel(target, 3, 4), (Named(3, 4, 0x5A) | 0x80000000) ^ 0x00010204u);
}

TEST(DrawInvert, ClipsAndIgnoresEmptyOrInvertedRectangles) {
    CDibBitmap target = Make(6, 4, kSentinel);
    const RECT partly{4, -2, 9, 2};
    CDibDrawAction::DrawInvert(&target, &partly, 0x00FFFFFF);
    EXPECT_EQ(Painted(target), "....##|....##|......|......");
    // Unlike FillColor, inverted rectangles are not normalised: {3, 3, 1, 1} would otherwise
    // change four pixels. {4, 1, 1, 3} is inverted in x only.
    for (RECT r : {RECT{2, 2, 2, 4}, RECT{3, 3, 1, 1}, RECT{4, 1, 1, 3}, RECT{0, 0, 0, 0}}) {
        CDibBitmap fresh = Make(6, 4, kSentinel);
        CDibDrawAction::DrawInvert(&fresh, &r, 0x00FFFFFF);
        EXPECT_EQ(Painted(fresh), "......|......|......|......");
    }
}

TEST(Fills, EmptyTargetsTakeNoDCAndPooledDCsKeepTheirState) {
    // Three idle DCs cover the two DrawInvert needs and leave one over, so the order in the queue
    // can be told apart below.
    WarmPool(3);
    const std::deque<HDC> idle = g_dcPool.Idle();
    std::vector<COLORREF> bk;
    for (HDC hdc : idle) {
        SetBkColor(hdc, RGB(9, 8, 7));
        bk.push_back(GetBkColor(hdc));
    }
    CDibBitmap empty;
    const RECT r{0, 0, 2, 2};
    CDibDrawAction::FillColor(&empty, &r, 0);
    CDibDrawAction::FrameRect(&empty, &r, 0);
    CDibDrawAction::DrawInvert(&empty, &r, 0);
    CDibDrawAction::FillColor(nullptr, &r, 0);
    CDibDrawAction::FrameRect(nullptr, &r, 0);
    CDibDrawAction::DrawInvert(nullptr, &r, 0);
    // The order counts too, since a DC that is given back goes to the end of the queue.
    EXPECT_EQ(g_dcPool.Idle(), idle);

    CDibBitmap target = Make(4, 4, kSentinel);
    CDibDrawAction::FillColor(&target, &r, RGB(1, 1, 1));
    CDibDrawAction::FrameRect(&target, &r, RGB(2, 2, 2));
    CDibDrawAction::DrawInvert(&target, &r, RGB(3, 3, 3));
    // Handles and colours were recorded before drawing, so each DC is checked by identity,
    // wherever it now stands in the queue.
    for (size_t i = 0; i < idle.size(); ++i) {
        EXPECT_EQ(GetBkColor(idle[i]), bk[i]);
        EXPECT_EQ(GetCurrentObject(idle[i], OBJ_BITMAP), DefaultBitmap());
    }
    // DrawInvert took two DCs, the target's first, and gave the target's back last.
    const std::deque<HDC> before = g_dcPool.Idle();
    CDibDrawAction::DrawInvert(&target, &r, RGB(3, 3, 3));
    const std::deque<HDC> after = g_dcPool.Idle();
    // With idle DCs A, B, C, the call takes A then B and releases B then A, leaving C, B, A. An
    // equal size also shows that both came back, and keeps the indexing below in range.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.back(), before[0]);
    EXPECT_EQ(after[after.size() - 2], before[1]);
}
