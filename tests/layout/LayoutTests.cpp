// Nine-grid generation and tiling. Stretched pieces use integer enlargement factors, where every
// platform samples alike, so whole images are compared pixel for pixel against a model.
#include "gdi/GdiTestSupport.h"

#include <climits>
#include <functional>

using namespace gditest;
using DibNS::CDibDrawAction;

namespace {

constexpr uint32_t kSentinel = 0x00ABCDEF;

// One axis of a nine-grid: target position -> source position, for a region of `size` source
// pixels with margins `lead` and `trail` drawn `n` pixels long. Where the margins overlap, the
// trailing piece is drawn last and wins. The middle must be an integer enlargement.
int GridAxis(int pos, int size, int lead, int trail, int n) {
    if (pos >= n - trail) return size - trail + (pos - (n - trail));
    if (pos < lead) return pos;
    const int middle = size - lead - trail, stretched = n - lead - trail;
    return lead + (pos - lead) / (stretched / middle);
}

}  // namespace

TEST(GenerateDib, ComposesTheNinePiecesAsATable) {
    struct Case {
        const char* name;
        RECT outer, center;
        int w, h;
    };
    // Source region 6 x 6 at (1, 2) of an 8 x 9 image.
    const Case cases[] = {
        {"margins of 2, middle tripled and doubled", {1, 2, 7, 8}, {3, 4, 5, 6}, 10, 8},
        {"outer equal to centre: one stretch", {1, 2, 4, 5}, {1, 2, 4, 5}, 6, 9},
        {"no side margins", {1, 2, 7, 8}, {1, 4, 7, 6}, 12, 8},
        {"width below the side margins", {1, 2, 7, 8}, {3, 4, 5, 6}, 3, 8},
        {"height below the top and bottom margins", {1, 2, 7, 8}, {3, 4, 5, 6}, 8, 3},
        {"width exactly the side margins", {1, 2, 7, 8}, {3, 4, 5, 6}, 4, 8},
        {"unequal margins", {1, 2, 7, 8}, {2, 5, 4, 7}, 10, 10},
    };
    CDibBitmap source = MakeNamed(8, 9, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDibBitmap target;
        target.SetAlpha(true);
        ASSERT_TRUE(CDibDrawAction::GenerateDib(&target, &source, c.outer, c.center, c.w, c.h));
        SIZE size{};
        ASSERT_TRUE(target.GetBitmapSize(size));
        EXPECT_EQ(size.cx, c.w);
        EXPECT_EQ(size.cy, c.h);
        EXPECT_TRUE(target.HasAlphaChannel());  // untouched
        const int sw = c.outer.right - c.outer.left, sh = c.outer.bottom - c.outer.top;
        const int mL = c.center.left - c.outer.left, mR = c.outer.right - c.center.right;
        const int mT = c.center.top - c.outer.top, mB = c.outer.bottom - c.center.bottom;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int sx = c.outer.left + GridAxis(x, sw, mL, mR, c.w);
                const int sy = c.outer.top + GridAxis(y, sh, mT, mB, c.h);
                ASSERT_EQ(Pixel(target, x, y), Named(sx, sy, 4)) << "pixel " << x << "," << y;
            }
    }
}

TEST(GenerateDib, RefusedSizesDrawNothingAndEmptySourcesStillMakeTheImage) {
    CDibBitmap source = MakeNamed(6, 6);
    const RECT outer{0, 0, 6, 6}, center{2, 2, 4, 4};
    for (SIZE s : {SIZE{0, 5}, SIZE{5, 0}, SIZE{-3, 4}, SIZE{100000, 100000}}) {
        CDibBitmap target = Make(2, 2, kSentinel);
        EXPECT_FALSE(CDibDrawAction::GenerateDib(&target, &source, outer, center, s.cx, s.cy));
        EXPECT_TRUE(target.IsFailed());
    }
    CDibBitmap empty;
    CDibBitmap target;
    EXPECT_TRUE(CDibDrawAction::GenerateDib(&target, &empty, outer, center, 9, 7));
    SIZE size{};
    ASSERT_TRUE(target.GetBitmapSize(size));
    EXPECT_EQ(size.cx, 9);
    EXPECT_EQ(size.cy, 7);
    // A bitmap cannot be generated from itself: its image would be replaced before it is read.
    CDibBitmap self = MakeNamed(6, 6);
    EXPECT_FALSE(CDibDrawAction::GenerateDib(&self, &self, outer, center, 9, 7));
    EXPECT_EQ(Pixel(self, 5, 5), Named(5, 5));
}

TEST(GenerateDib, AnInvertedOuterEqualToTheCentreIsStretchedMirrored) {
    // A rectangle whose right lies left of its left covers right + 1 ... left, read from left down.
    struct Case {
        RECT outer;
        int w, h;
        std::function<uint32_t(int, int)> expected;
    };
    const Case cases[] = {
        {{3, 0, -1, 4}, 4, 4, [](int x, int y) { return Named(3 - x, y); }},
        {{0, 3, 4, -1}, 4, 4, [](int x, int y) { return Named(x, 3 - y); }},
        {{3, 3, -1, -1}, 4, 4, [](int x, int y) { return Named(3 - x, 3 - y); }},
        {{3, 0, -1, 4}, 8, 8, [](int x, int y) { return Named(3 - x / 2, y / 2); }},
    };
    CDibBitmap source = MakeNamed(4, 4);
    for (const Case& c : cases) {
        CDibBitmap target;
        ASSERT_TRUE(CDibDrawAction::GenerateDib(&target, &source, c.outer, c.outer, c.w, c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) ASSERT_EQ(Pixel(target, x, y), c.expected(x, y)) << x << "," << y;
    }
}

// Where the pieces cover the image its section is not cleared first, so a section freed just before
// (left full of a marker) may come back: the result must be the one a new, zeroed section gives, also
// where the pieces leave parts of the image alone, and when no DC can be had for the stretched pieces.
TEST(GenerateDib, ARecycledSectionGivesTheImageOfANewOne) {
    struct Case {
        const char* name;
        RECT outer, center;
        int w, h;
    };
    // Source 8 x 9: pieces stretched by whole factors and not, margins meeting and overlapping, and
    // images the pieces do not cover (an outer reaching outside the source, a centre without pixels
    // across a middle band, a centre outside the outer).
    const Case cases[] = {
        {"margins of 2, middle stretched", {1, 2, 7, 8}, {3, 4, 5, 6}, 37, 23},
        {"margins overlapping", {1, 2, 7, 8}, {3, 4, 5, 6}, 3, 3},
        {"margins meeting, no centre", {0, 0, 8, 8}, {4, 4, 4, 4}, 8, 8},
        {"no side margins", {1, 2, 7, 8}, {1, 4, 7, 6}, 30, 11},
        {"a centre without pixels over a middle band", {0, 0, 8, 8}, {4, 4, 4, 4}, 20, 20},
        {"an outer reaching outside the source", {-2, 1, 7, 10}, {1, 3, 5, 6}, 25, 19},
        {"a centre outside the outer", {1, 1, 5, 5}, {2, 2, 7, 4}, 16, 12},
    };
    CDibBitmap source = MakeNamed(8, 9, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDibBitmap::SetSectionCacheLimits(0, 0);
        CDibBitmap fresh;
        ASSERT_TRUE(CDibDrawAction::GenerateDib(&fresh, &source, c.outer, c.center, c.w, c.h));
        CDibBitmap::SetSectionCacheLimits(CDibBitmap::kDefaultCachedSections, CDibBitmap::kDefaultCachedSectionBytes);
        for (bool dcs : {true, false}) {
            SCOPED_TRACE(dcs ? "with DCs" : "without a DC");
            CDibBitmap expected;
            if (dcs) {
                expected = fresh;
            } else {
                CDibBitmap::SetSectionCacheLimits(0, 0);
                ScriptedPool pool({true, true});
                ASSERT_TRUE(CDibDrawAction::GenerateDib(&expected, &source, c.outer, c.center, c.w, c.h));
                CDibBitmap::SetSectionCacheLimits(CDibBitmap::kDefaultCachedSections,
                                                  CDibBitmap::kDefaultCachedSectionBytes);
            }
            {
                CDibBitmap dirty = Make(c.w, c.h, 0xC0FFEE11);  // freed at the end of the scope: kept for reuse
            }
            CDibBitmap target;
            if (dcs) {
                ASSERT_TRUE(CDibDrawAction::GenerateDib(&target, &source, c.outer, c.center, c.w, c.h));
            } else {
                ScriptedPool pool({true, true});
                ASSERT_TRUE(CDibDrawAction::GenerateDib(&target, &source, c.outer, c.center, c.w, c.h));
            }
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    ASSERT_EQ(Pixel(target, x, y), Pixel(expected, x, y)) << "pixel " << x << "," << y;
        }
    }
}

TEST(TileDrawTo, RepeatsTheTileFromTheAreasCorner) {
    struct Case {
        const char* name;
        RECT area, tile;
    };
    const Case cases[] = {
        // 3 rows and 3 columns; the last column 5 wide, the last row 1 high.
        {"worked values", {5, 7, 30, 20}, {2, 3, 12, 9}},
        {"an exact multiple of the tile", {4, 2, 28, 20}, {1, 1, 7, 7}},
        {"an area smaller than the tile", {3, 3, 7, 5}, {2, 2, 12, 9}},
        {"an area past every edge of the target", {-7, -5, 40, 30}, {0, 0, 9, 4}},
        {"a one-pixel tile", {0, 0, 32, 24}, {4, 4, 5, 5}},
    };
    CDibBitmap source = MakeNamed(16, 12, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDibBitmap target = Make(32, 24, kSentinel);
        EXPECT_TRUE(CDibDrawAction::TileDrawTo(&target, &source, c.area, c.tile));
        const int tw = c.tile.right - c.tile.left, th = c.tile.bottom - c.tile.top;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= c.area.left && x < c.area.right && y >= c.area.top && y < c.area.bottom;
                const uint32_t expected =
                    inside ? Named(c.tile.left + (x - c.area.left) % tw, c.tile.top + (y - c.area.top) % th, 6)
                           : kSentinel;
                ASSERT_EQ(Pixel(target, x, y), expected) << "pixel " << x << "," << y;
            }
    }
}

TEST(TileDrawTo, ATileReachingPastTheSourceDrawsWhatEachDrawToWould) {
    // The 16 x 12 source holds columns 10..15 and rows 8..11 of the tile {10, 8, 20, 14}: each tile
    // places that 6 x 4 block at its own corner and leaves the rest of its cell alone.
    CDibBitmap source = MakeNamed(16, 12, 6);
    const RECT area{-3, 1, 30, 22}, tile{10, 8, 20, 14};
    CDibBitmap target = Make(32, 24, kSentinel);
    EXPECT_TRUE(CDibDrawAction::TileDrawTo(&target, &source, area, tile));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = (x - area.left) % 10, dy = (y - area.top) % 6;
            const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            const uint32_t expected = inside && dx < 6 && dy < 4 ? Named(10 + dx, 8 + dy, 6) : kSentinel;
            ASSERT_EQ(Pixel(target, x, y), expected) << "pixel " << x << "," << y;
        }
}

TEST(TileDrawTo, EmptyAreasAndTilesDrawNothingAndSucceed) {
    CDibBitmap source = MakeNamed(8, 8);
    const RECT area{0, 0, 8, 8};
    for (RECT tile : {RECT{2, 2, 2, 6}, RECT{2, 2, 6, 2}, RECT{6, 2, 2, 6}, RECT{2, 6, 6, 2}}) {
        CDibBitmap target = Make(8, 8, kSentinel);
        EXPECT_TRUE(CDibDrawAction::TileDrawTo(&target, &source, area, tile));
        EXPECT_EQ(Pixel(target, 3, 3), kSentinel);
    }
    for (RECT empty : {RECT{4, 0, 4, 8}, RECT{0, 5, 8, 5}, RECT{6, 6, 1, 1}}) {
        CDibBitmap target = Make(8, 8, kSentinel);
        EXPECT_TRUE(CDibDrawAction::TileDrawTo(&target, &source, empty, RECT{0, 0, 2, 2}));
        EXPECT_EQ(Pixel(target, 3, 3), kSentinel);
    }
    // A huge area costs no more than the target: only tiles that reach it are drawn.
    CDibBitmap target = Make(8, 8, kSentinel);
    EXPECT_TRUE(
        CDibDrawAction::TileDrawTo(&target, &source, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, RECT{0, 0, 1, 1}));
    EXPECT_EQ(Pixel(target, 7, 7), Named(0, 0));
    EXPECT_FALSE(CDibDrawAction::TileDrawTo(&target, &target, area, RECT{0, 0, 2, 2}));
    CDibBitmap empty;
    EXPECT_TRUE(CDibDrawAction::TileDrawTo(&empty, &source, area, RECT{0, 0, 2, 2}));
    EXPECT_TRUE(CDibDrawAction::TileDrawTo(&target, &empty, area, RECT{0, 0, 2, 2}));
}
