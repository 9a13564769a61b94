// Presenting a bitmap on a caller's DC: where the pixels land, the results, what the operations
// leave on the caller's DC, and that an empty bitmap takes nothing from the pool.
#include "gdi/GdiTestSupport.h"

using namespace gditest;
using DibNS::CDibDrawAction;

namespace {

constexpr uint32_t kSentinel = 0x00ABCDEF;

// Every caller-DC pixel is either the sentinel or, inside `area`, what `expected` says.
template <class F>
void ExpectArea(const CallerDC& dst, RECT area, F expected) {
    SIZE size{};
    dst.bitmap().GetBitmapSize(size);
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            ASSERT_EQ(dst.at(x, y), inside ? expected(x, y) : kSentinel) << "pixel " << x << "," << y;
        }
    }
}

}  // namespace

TEST(DrawToDC, CopiesTheWholeBitmapWithItsTopRowAtY) {
    CallerDC dst(16, 24, kSentinel);
    CDibBitmap bitmap = MakeNamed(3, 2, 7);
    EXPECT_TRUE(CDibDrawAction::DrawToDC(dst.dc(), &bitmap, 10, 20));
    ExpectArea(dst, RECT{10, 20, 13, 22}, [](int x, int y) { return Named(x - 10, y - 20, 7); });
}

TEST(DrawToDC, OverhangingTheSurfaceIsClippedAndStillTrue) {
    CallerDC dst(4, 4, kSentinel);
    CDibBitmap bitmap = MakeNamed(3, 3);
    EXPECT_TRUE(CDibDrawAction::DrawToDC(dst.dc(), &bitmap, 2, -1));
    ExpectArea(dst, RECT{2, 0, 4, 2}, [](int x, int y) { return Named(x - 2, y + 1); });
}

TEST(DrawRectToDC, CopiesTheRegionAtTheSourcePointUnscaled) {
    CallerDC dst(12, 10, kSentinel);
    CDibBitmap bitmap = MakeNamed(6, 4);
    const RECT dest{5, 5, 9, 7};
    EXPECT_TRUE(CDibDrawAction::DrawRectToDC(dst.dc(), &bitmap, &dest, 1, 0));
    ExpectArea(dst, dest, [](int x, int y) { return Named(x - 5 + 1, y - 5); });
}

TEST(DrawDibToDC, LandsUprightAndReportsWhetherEveryLineWasSet) {
    CallerDC dst(8, 8, kSentinel);
    SetStretchBltMode(dst.dc(), BLACKONWHITE);
    CDibBitmap bitmap = MakeNamed(3, 4, 9);
    EXPECT_TRUE(CDibDrawAction::DrawDibToDC(dst.dc(), &bitmap, 1, 2));
    ExpectArea(dst, RECT{1, 2, 4, 6}, [](int x, int y) { return Named(x - 1, y - 2, 9); });
    EXPECT_EQ(GetStretchBltMode(dst.dc()), COLORONCOLOR);

    // Partly off the surface every line still counts as set.
    EXPECT_TRUE(CDibDrawAction::DrawDibToDC(dst.dc(), &bitmap, 6, 6));
    // An empty bitmap sets no line, and has no line to set.
    CDibBitmap empty;
    EXPECT_TRUE(CDibDrawAction::DrawDibToDC(dst.dc(), &empty, 0, 0));
    // No DC to draw on: no line set.
    EXPECT_FALSE(CDibDrawAction::DrawDibToDC(nullptr, &bitmap, 0, 0));
}

TEST(StretchDrawToDC, CopiesEqualSizesAndRepeatsPixelsWhenEnlarging) {
    CDibBitmap bitmap = MakeNamed(4, 4);
    {
        CallerDC dst(6, 6, kSentinel);
        EXPECT_TRUE(CDibDrawAction::StretchDrawToDC(dst.dc(), &bitmap, RECT{1, 1, 4, 3}, RECT{0, 1, 3, 3}));
        ExpectArea(dst, RECT{1, 1, 4, 3}, [](int x, int y) { return Named(x - 1, y); });
        EXPECT_EQ(GetStretchBltMode(dst.dc()), COLORONCOLOR);
    }
    {
        CallerDC dst(6, 6, kSentinel);
        EXPECT_TRUE(CDibDrawAction::StretchDrawToDC(dst.dc(), &bitmap, RECT{1, 0, 5, 4}, RECT{2, 2, 4, 4}));
        ExpectArea(dst, RECT{1, 0, 5, 4}, [](int x, int y) { return Named(2 + (x - 1) / 2, 2 + y / 2); });
    }
}

TEST(TransparentDrawToDC, LeavesTheDestinationUnderKeyPixels) {
    const COLORREF key = RGB(0xFF, 0x00, 0xFF);
    CDibBitmap bitmap = MakeNamed(4, 3);
    dibtest::SetPixelAt(bitmap, 1, 0, 0x00FF00FF);
    dibtest::SetPixelAt(bitmap, 2, 2, 0x00FF00FF);
    CallerDC dst(5, 4, kSentinel);
    const RECT dest{1, 1, 5, 4}, src{0, 0, 4, 3};
    EXPECT_TRUE(CDibDrawAction::TransparentDrawToDC(dst.dc(), &bitmap, &dest, &src, key));
    ExpectArea(dst, dest, [](int x, int y) {
        const bool keyed = (x == 2 && y == 1) || (x == 3 && y == 3);
        return keyed ? kSentinel : Named(x - 1, y - 1);
    });
}

TEST(OutputToDC, AnEmptyBitmapDrawsNothingAndTakesNoDC) {
    WarmPool();
    const std::deque<HDC> idle = g_dcPool.Idle();
    CallerDC dst(4, 4, kSentinel);
    CDibBitmap empty;
    const RECT r{0, 0, 4, 4};
    EXPECT_FALSE(CDibDrawAction::DrawToDC(dst.dc(), &empty, 0, 0));
    EXPECT_FALSE(CDibDrawAction::DrawRectToDC(dst.dc(), &empty, &r, 0, 0));
    EXPECT_FALSE(CDibDrawAction::TransparentDrawToDC(dst.dc(), &empty, &r, &r, 0));
    EXPECT_TRUE(CDibDrawAction::StretchDrawToDC(dst.dc(), &empty, r, r));
    EXPECT_EQ(g_dcPool.Idle(), idle);
    ExpectArea(dst, RECT{0, 0, 0, 0}, [](int, int) { return 0u; });
}

TEST(OutputToDC, ABitmapSelectedElsewhereIsNotDrawnAndStaysWhereItIs) {
    // The section cannot be selected into a pooled DC while the caller holds it: nothing is drawn
    // (in particular not the pooled DC's default bitmap), and the caller's selection survives.
    CDibBitmap bitmap = MakeNamed(2, 2);
    HDC holder = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(holder, bitmap.GetHandle());
    CallerDC dst(4, 4, kSentinel);
    const RECT r{0, 0, 2, 2};
    EXPECT_TRUE(CDibDrawAction::DrawToDC(dst.dc(), &bitmap, 0, 0));
    EXPECT_TRUE(CDibDrawAction::StretchDrawToDC(dst.dc(), &bitmap, RECT{0, 0, 4, 4}, r));
    EXPECT_TRUE(CDibDrawAction::TransparentDrawToDC(dst.dc(), &bitmap, &r, &r, 0));
    ExpectArea(dst, RECT{0, 0, 0, 0}, [](int, int) { return 0u; });
    EXPECT_EQ(GetCurrentObject(holder, OBJ_BITMAP), static_cast<HGDIOBJ>(bitmap.GetHandle()));
    SelectObject(holder, previous);
    DeleteDC(holder);
}
