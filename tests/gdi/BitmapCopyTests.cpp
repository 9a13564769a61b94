// Stretched and colour-keyed copies between bitmaps: exact pixels where every platform agrees (1:1
// and integer enlargements), invariants for reductions, the clipping of colour-keyed copies, the
// results, and the order in which the two pooled DCs are used.
#include "gdi/GdiTestSupport.h"

#include <algorithm>

using namespace gditest;
using DibNS::CDibDrawAction;

namespace {

constexpr uint32_t kSentinel = 0x00ABCDEF;  // alpha 0: a colour-keyed copy may clear it anywhere
constexpr COLORREF kKey = RGB(0xFF, 0x00, 0xFF);
// A COLORREF has red in its lowest byte where a 32-bit pixel has blue. In this key red and blue
// are equal, so both forms have the same value.
constexpr uint32_t kKeyPixel = 0x00FF00FF;

// Checks every target pixel: inside `area` what `expected` says, the sentinel elsewhere.
template <class F>
void ExpectArea(const CDibBitmap& target, RECT area, F expected) {
    SIZE size{};
    // A failed ASSERT leaves only this helper; the calling test carries on with its next
    // statement.
    ASSERT_TRUE(target.GetBitmapSize(size));
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            // The right and bottom edges are exclusive, as in any RECT. An area of {0, 0, 0, 0}
            // therefore contains no pixel: the whole target must still be the sentinel, and
            // `expected` is never called.
            const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            ASSERT_EQ(Pixel(target, x, y), inside ? expected(x, y) : kSentinel) << "pixel " << x << "," << y;
        }
}

}  // namespace

TEST(StretchDrawTo, CopiesOneToOneAndRepeatsPixelsForIntegerFactors) {
    struct Case {
        RECT dest, src;
        int kx, ky;  // enlargement factors
    };
    const Case cases[] = {
        {{2, 3, 7, 6}, {1, 1, 6, 4}, 1, 1},
        {{0, 0, 5, 3}, {2, 2, 3, 3}, 5, 3},  // one pixel fills the whole destination
        {{1, 1, 9, 7}, {0, 0, 4, 3}, 2, 2},
        {{0, 2, 12, 5}, {3, 0, 7, 1}, 3, 3},
    };
    CDibBitmap source = MakeNamed(8, 6);
    for (const Case& c : cases) {
        CDibBitmap target = Make(12, 10, kSentinel);
        EXPECT_TRUE(CDibDrawAction::StretchDrawTo(&target, &source, c.dest, c.src));
        // Integer division maps each block of kx by ky target pixels to one source pixel. In the
        // third case target (4, 5) gives (4 - 1) / 2 = 1 and (5 - 1) / 2 = 2, so it must show
        // source pixel (1, 2).
        ExpectArea(target, c.dest, [&](int x, int y) {
            return Named(c.src.left + (x - c.dest.left) / c.kx, c.src.top + (y - c.dest.top) / c.ky);
        });
    }
}

TEST(StretchDrawTo, ADestinationPartlyOutsideKeepsItsScale) {
    CDibBitmap source = MakeNamed(3, 3);
    CDibBitmap target = Make(4, 4, kSentinel);
    // The destination is 6 by 6, twice the source, with two columns off the left and four rows off
    // the top. Target (0, 0) must show source (1, 2); scaling the source to the visible 4 by 2
    // part instead would give other pixels.
    EXPECT_TRUE(CDibDrawAction::StretchDrawTo(&target, &source, RECT{-2, -4, 4, 2}, RECT{0, 0, 3, 3}));
    ExpectArea(target, RECT{0, 0, 4, 2}, [](int x, int y) { return Named((x + 2) / 2, (y + 4) / 2); });
}

TEST(StretchDrawTo, ReductionsPickOnePixelOfEachGroupInOrder) {
    // Exact indices of a reduction differ between platforms; what holds everywhere: each pixel is a
    // source pixel of its own group, and the picks never go backwards.
    struct Case {
        int sw, sh, dw, dh;
    };
    // The sizes cover whole and fractional ratios, and the last two reduce one axis while the
    // other stays 1:1.
    const Case cases[] = {{8, 6, 4, 3}, {17, 13, 5, 4}, {12, 9, 7, 2}, {10, 10, 3, 10}, {9, 4, 9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        CDibBitmap source = MakeNamed(c.sw, c.sh);
        CDibBitmap target = Make(c.dw, c.dh, kSentinel);
        CDibDrawAction::StretchDrawTo(&target, &source, RECT{0, 0, c.dw, c.dh}, RECT{0, 0, c.sw, c.sh});
        int previousY = -1;
        for (int y = 0; y < c.dh; ++y) {
            int previousX = -1;
            for (int x = 0; x < c.dw; ++x) {
                const uint32_t p = Pixel(target, x, y);
                // The low two bytes are taken as the source column and row. Rebuilding the pixel
                // from them in the next check proves that it was copied whole and not blended from
                // neighbours.
                const int sx = static_cast<int>(p & 0xFF), sy = static_cast<int>((p >> 8) & 0xFF);
                ASSERT_EQ(p, Named(sx, sy)) << "not a source pixel at " << x << "," << y;
                // Both sides are multiplied by the target size, which keeps the bounds in whole
                // numbers. For 17 -> 5 and x = 1 the group runs from 3.4 to 6.8; the checks ask
                // for 5 * sx >= 12 and 5 * sx < 39, so columns 3 to 7 pass.
                EXPECT_GE(sx * c.dw, x * c.sw - c.dw) << x;  // inside the group, with half a pixel to spare
                EXPECT_LT(sx * c.dw, (x + 1) * c.sw + c.dw) << x;
                EXPECT_GE(sy * c.dh, y * c.sh - c.dh) << y;
                EXPECT_LT(sy * c.dh, (y + 1) * c.sh + c.dh) << y;
                // Equal picks are allowed here; only a step back fails.
                EXPECT_GE(sx, previousX);
                previousX = sx;
                // The first column alone is used to follow the order of the rows; the other
                // columns are held to the bounds above.
                if (x == 0) {
                    EXPECT_GE(sy, previousY);
                    previousY = sy;
                }
            }
        }
    }
}

TEST(StretchDrawTo, LeavesTheTargetDCInColorOnColorAndUsesTwoDCsTargetFirst) {
    // The checks below name before[0] and before[1], so at least two DCs must be idle before the
    // copy starts.
    WarmPool(3);
    const std::deque<HDC> before = g_dcPool.Idle();
    CDibBitmap source = MakeNamed(2, 2);
    CDibBitmap target = Make(4, 4, kSentinel);
    // Every idle DC gets a different mode first, so the COLORONCOLOR found at the end can only
    // have been set by the copy.
    for (HDC hdc : before) SetStretchBltMode(hdc, BLACKONWHITE);
    EXPECT_TRUE(CDibDrawAction::StretchDrawTo(&target, &source, RECT{0, 0, 4, 4}, RECT{0, 0, 2, 2}));
    const std::deque<HDC> after = g_dcPool.Idle();
    // The target's DC was taken first (the front) and given back last (the back); the source's
    // second, and given back before it.
    ASSERT_EQ(after.size(), before.size());
    // The pool hands out from the front and takes back at the end. With a, b, c idle, the target
    // takes a and the source b; giving back b and then a leaves c, b, a.
    EXPECT_EQ(after.back(), before[0]);
    EXPECT_EQ(after[after.size() - 2], before[1]);
    EXPECT_EQ(GetStretchBltMode(before[0]), COLORONCOLOR);
}

TEST(StretchDrawTo, EmptyBitmapsAndTheSameBitmapDrawNothing) {
    CDibBitmap source = MakeNamed(2, 2);
    CDibBitmap target = Make(4, 4, kSentinel);
    CDibBitmap empty;
    const RECT all{0, 0, 4, 4}, src{0, 0, 2, 2};
    // An empty bitmap on either side counts as success with nothing to do, while the same bitmap
    // on both sides is refused. The empty target must also stay empty: the copy does not create an
    // image for it.
    EXPECT_TRUE(CDibDrawAction::StretchDrawTo(&target, &empty, all, src));
    EXPECT_TRUE(CDibDrawAction::StretchDrawTo(&empty, &source, all, src));
    EXPECT_TRUE(empty.IsFailed());
    EXPECT_FALSE(CDibDrawAction::StretchDrawTo(&target, &target, all, src));
    ExpectArea(target, RECT{0, 0, 0, 0}, [](int, int) { return 0u; });
}

TEST(TransparentDrawTo, WorkedValuesOfBothForms) {
    struct Case {
        bool pointForm;
        int x, y;
        RECT dest, src;
        RECT drawn;            // the target pixels that change
        // The offset is the source corner minus the destination corner. In the third case that is
        // 5 - 90 = -85 across and 5 - 0 = 5 down, so target (90, 0) shows source (5, 5).
        int offsetX, offsetY;  // source pixel = target pixel + offset
    };
    const Case cases[] = {
        // Overhanging the right edge by 20 columns: the left 20 columns of the source, unscaled.
        {true, 80, 10, {}, {0, 0, 40, 30}, {80, 10, 100, 40}, -80, -10},
        {true, 3, 4, {}, {5, 6, 15, 12}, {3, 4, 13, 10}, 2, 2},
        // The source is cropped to the clipped destination, never squeezed.
        {false, 0, 0, {90, 0, 130, 20}, {5, 5, 15, 45}, {90, 0, 100, 20}, -85, 5},
        {false, 0, 0, {10, 10, 20, 30}, {0, 0, 30, 40}, {10, 10, 20, 30}, -10, -10},
        // Nothing: at or beyond the right or bottom edge.
        {true, 100, 0, {}, {0, 0, 10, 10}, {0, 0, 0, 0}, 0, 0},
        {true, 0, 50, {}, {0, 0, 10, 10}, {0, 0, 0, 0}, 0, 0},
    };
    // The third argument must be the same here and in the expected value below, or no pixel would
    // match.
    CDibBitmap source = MakeNamed(60, 50, 3);
    for (const Case& c : cases) {
        CDibBitmap target = Make(100, 50, kSentinel);
        const bool result = c.pointForm ? CDibDrawAction::TransparentDrawTo(&target, &source, c.x, c.y, &c.src, kKey)
                                        : CDibDrawAction::TransparentDrawTo(&target, &source, &c.dest, &c.src, kKey);
        // The result is true even for the cases that lie wholly outside the target, so it does not
        // tell whether a pixel was drawn.
        EXPECT_TRUE(result);
        ExpectArea(target, c.drawn, [&](int x, int y) { return Named(x + c.offsetX, y + c.offsetY, 3); });
    }
}

TEST(TransparentDrawTo, StretchesASmallerSourceOverTheDestination) {
    // Source (0, 0)-(4, 4) onto D = (90, 0)-(100, 20): 4 -> 10 across, 4 -> 20 down (5 times).
    CDibBitmap source = MakeNamed(8, 8);
    CDibBitmap target = Make(100, 50, kSentinel);
    // The destination is clipped to the target before the scale is worked out, so four source
    // columns spread over the 10 visible ones and not over 40. StretchDrawTo, in contrast, keeps
    // the scale of the whole destination.
    const RECT dest{90, 0, 130, 20}, src{0, 0, 4, 4};
    EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&target, &source, &dest, &src, kKey));
    for (int y = 0; y < 20; ++y) {
        int previous = 0;
        for (int x = 90; x < 100; ++x) {
            const uint32_t p = Pixel(target, x, y);
            const int sx = static_cast<int>(p & 0xFF);
            // 20 rows from 4 is exactly 5 each, so the row is known. 10 columns from 4 is no whole
            // factor and the split is left open: the column is read from the pixel and need only
            // stay below 4 and never go back.
            EXPECT_EQ(p, Named(sx, y / 5)) << x << "," << y;
            EXPECT_LT(sx, 4);
            EXPECT_GE(sx, previous);
            previous = sx;
        }
    }
    EXPECT_EQ(Pixel(target, 90, 20), kSentinel);
    EXPECT_EQ(Pixel(target, 89, 0), kSentinel);
}

TEST(TransparentDrawTo, KeyPixelsLeaveTheTargetAndOtherKeysCopyEverything) {
    CDibBitmap source = MakeNamed(4, 4);
    // The copy below is placed at (1, 1), so the key pixels at source (0, 0) and (3, 2) fall on
    // target (1, 1) and (4, 3), which must keep the sentinel.
    dibtest::SetPixelAt(source, 0, 0, kKeyPixel);
    dibtest::SetPixelAt(source, 3, 2, kKeyPixel);
    const RECT src{0, 0, 4, 4};
    {
        CDibBitmap target = Make(6, 6, kSentinel);
        EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&target, &source, 1, 1, &src, kKey));
        ExpectArea(target, RECT{1, 1, 5, 5}, [](int x, int y) {
            return (x == 1 && y == 1) || (x == 4 && y == 3) ? kSentinel : Named(x - 1, y - 1);
        });
    }
    {
        // A key that matches no pixel: a plain copy.
        CDibBitmap target = Make(6, 6, kSentinel);
        const RECT dest{1, 1, 5, 5};
        EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&target, &source, &dest, &src, RGB(1, 2, 3)));
        // With this key the two key-coloured pixels are copied like the rest, so the comparison is
        // with the source's real pixels and not with Named.
        ExpectArea(target, dest, [&](int x, int y) { return dibtest::PixelAt(source, x - 1, y - 1); });
    }
    {
        // A key that matches every pixel: nothing changes.
        CDibBitmap solid = Make(4, 4, kKeyPixel);
        CDibBitmap target = Make(6, 6, kSentinel);
        EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&target, &solid, 0, 0, &src, kKey));
        ExpectArea(target, RECT{0, 0, 0, 0}, [](int, int) { return 0u; });
    }
}

TEST(TransparentDrawTo, RefusesEmptyBitmapsAndTheSameBitmap) {
    CDibBitmap source = MakeNamed(4, 4);
    CDibBitmap target = Make(6, 6, kSentinel);
    CDibBitmap empty;
    const RECT r{0, 0, 4, 4};
    WarmPool();
    const std::deque<HDC> idle = g_dcPool.Idle();
    // Unlike StretchDrawTo, the colour-keyed copy reports false for an empty bitmap on either
    // side, in both of its forms.
    EXPECT_FALSE(CDibDrawAction::TransparentDrawTo(&empty, &source, 0, 0, &r, kKey));
    EXPECT_FALSE(CDibDrawAction::TransparentDrawTo(&empty, &source, &r, &r, kKey));
    // The queue is compared in order, so with several idle DCs even one that was borrowed and
    // given back would show, as it would have moved to the end.
    EXPECT_EQ(g_dcPool.Idle(), idle);  // an empty target takes nothing from the pool
    EXPECT_FALSE(CDibDrawAction::TransparentDrawTo(&target, &empty, 0, 0, &r, kKey));
    EXPECT_FALSE(CDibDrawAction::TransparentDrawTo(&target, &empty, &r, &r, kKey));
    EXPECT_FALSE(CDibDrawAction::TransparentDrawTo(&target, &target, 0, 0, &r, kKey));
    EXPECT_FALSE(CDibDrawAction::TransparentDrawTo(&target, &target, &r, &r, kKey));
    ExpectArea(target, RECT{0, 0, 0, 0}, [](int, int) { return 0u; });
}

TEST(TransparentDrawTo, UsesTwoDCsTargetFirstAndChangesNothingElseOnThem) {
    WarmPool(3);
    const std::deque<HDC> before = g_dcPool.Idle();
    std::vector<COLORREF> bk;
    for (HDC hdc : before) bk.push_back(GetBkColor(hdc));
    CDibBitmap source = MakeNamed(2, 2);
    CDibBitmap target = Make(4, 4, kSentinel);
    const RECT r{0, 0, 2, 2};
    EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&target, &source, 1, 1, &r, kKey));
    const std::deque<HDC> after = g_dcPool.Idle();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.back(), before[0]);
    EXPECT_EQ(after[after.size() - 2], before[1]);
    // The copy changes the order of the queue, so the colours are looked up by the handles saved
    // before it and not by their new positions.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(GetBkColor(before[i]), bk[i]);
}

TEST(BitmapCopies, NullDCsFromThePoolDrawNothingAndLeaveTheResults) {
    CDibBitmap source = MakeNamed(4, 4);
    CDibBitmap target = Make(6, 6, kSentinel);
    const RECT r{0, 0, 4, 4};
    // Each entry answers one Acquire, and true makes it give null. The target's DC is taken first,
    // so {true} fails the target and {false, true} lets it through and fails the source.
    for (const std::vector<bool>& script : {std::vector<bool>{true}, std::vector<bool>{false, true}}) {
        SCOPED_TRACE(script.size() == 1 ? "target's DC null" : "source's DC null");
        {
            // Every call gets a pool of its own, so that the script starts again from its first
            // entry.
            ScriptedPool pool(script);
            // A missing DC does not turn the result into false, so true here is no proof that
            // pixels were copied.
            EXPECT_TRUE(CDibDrawAction::StretchDrawTo(&target, &source, r, r));
        }
        {
            ScriptedPool pool(script);
            EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&target, &source, 0, 0, &r, kKey));
        }
        {
            ScriptedPool pool(script);
            EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&target, &source, &r, &r, kKey));
        }
    }
    // All six calls share this target, so one check at the end shows that none of them drew.
    ExpectArea(target, RECT{0, 0, 0, 0}, [](int, int) { return 0u; });
}
