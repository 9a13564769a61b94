// The compositing operations through their public entry points: results, worked examples and the
// cases where the geometry decides between true, false and "nothing written".
#include "compose/Kernels.h"
#include "core/DibBitmapData.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;
using dibtest::Bytes;
using dibtest::FillPattern;
using dibtest::FillSolid;
using dibtest::PatternPixel;
using dibtest::PixelAt;
using dibtest::SetPixelAt;

namespace {

// Checks compositing by drawing small bitmaps with recognisable pixels and comparing the target's
// bytes with values worked out by hand or produced by a second route. Most tests build a Fixture
// and call CDibDrawAction, either directly or through RunOp, which lets one table of positions and
// regions serve the copy and both blends. A case where nothing should be written takes a snapshot
// of the target before the call, because the return value alone cannot show that the pixels stayed
// put. The helper here packs a pixel with blue in the lowest byte and alpha in the highest, the
// order the expected values rely on.
uint32_t Bgra(unsigned b, unsigned g, unsigned r, unsigned a) { return b | g << 8 | r << 16 | a << 24; }

// Target and source get different pattern seeds, so a pixel reveals where it came from:
// PatternPixel(x, y, 1) means untouched and PatternPixel with seed 2 means copied. Two fixtures of
// the same sizes start out identical, which lets tests run two calls side by side and compare the
// results.
struct Fixture {
    CDibBitmap target, source;
    Fixture(int tw, int th, int sw, int sh) {
        // EXPECT is used because gtest's ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(target.Create(tw, th));
        EXPECT_TRUE(source.Create(sw, sh));
        FillPattern(target, 1);
        FillPattern(source, 2);
    }
};

// Which operation a table row runs; every one takes the region as a RECT.
enum class Op { Copy, Alpha, Blend };

// Gives the three operations one signature for table-driven tests. The opacity reaches only Blend;
// Copy and Alpha ignore it, so rows for those may hold any number there.
bool RunOp(Op op, CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* r, int opacity = 128) {
    switch (op) {
        case Op::Copy: return CDibDrawAction::DrawTo(target, source, x, y, r);
        case Op::Alpha: return CDibDrawAction::AlphaDrawTo(target, source, x, y, r);
        case Op::Blend: return CDibDrawAction::AlphaBlendDrawTo(target, source, x, y, r, opacity);
    }
    // Reached only by a value outside the enum, since each enumerator returns from the switch.
    return false;
}

}  // namespace

TEST(DrawTo, EqualSizesGiveEqualBytes) {
    Fixture f(7, 5, 7, 5);
    EXPECT_TRUE(CDibDrawAction::DrawTo(&f.target, &f.source, 0, 0));
    EXPECT_EQ(Bytes(f.target), Bytes(f.source));
}

// The alpha of 0x80 would show up if DrawTo blended or forced opacity: a plain copy carries the
// fourth byte across like the other three.
TEST(DrawTo, CopiesAllFourBytes) {
    Fixture f(2, 2, 1, 1);
    SetPixelAt(f.source, 0, 0, Bgra(0x30, 0x20, 0x10, 0x80));
    EXPECT_TRUE(CDibDrawAction::DrawTo(&f.target, &f.source, 1, 0));
    EXPECT_EQ(PixelAt(f.target, 1, 0), Bgra(0x30, 0x20, 0x10, 0x80));
}

// At x = -3 source column 3 lands on target column 0 and column 9 on 6. Target columns 7 to 9
// receive nothing and keep their own pattern.
TEST(DrawTo, NegativeXDropsTheLeftColumns) {
    Fixture f(10, 10, 10, 10);
    EXPECT_TRUE(CDibDrawAction::DrawTo(&f.target, &f.source, -3, 0));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(PixelAt(f.target, x, y), x < 7 ? PatternPixel(x + 3, y, 2) : PatternPixel(x, y, 1))
                << x << "," << y;
}

// The source has 5 rows but only rows 4 and 5 of the target lie below the drawing position, so
// source rows 0 and 1 are kept and rows 2 to 4 are cut off. Rows count from the top of the image
// here, although the section stores them bottom-up.
TEST(DrawTo, BottomOverhangKeepsTheTopRows) {
    Fixture f(4, 6, 4, 5);
    EXPECT_TRUE(CDibDrawAction::DrawTo(&f.target, &f.source, 0, 6 - 2));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(f.target, x, y), y >= 4 ? PatternPixel(x, y - 4, 2) : PatternPixel(x, y, 1));
}

TEST(DrawTo, RegionLargerThanTheSourceLandsWhereItWould) {
    Fixture f(9, 8, 4, 3);
    // The region's corner (-2, -2), not the source's, is what lands at the position (0, 0). Source
    // column 0 therefore goes to 0 - (-2) = 2, and clipping to the source must shift the
    // destination by the same amount as the region.
    const RECT r = {-2, -2, 4 + 2, 3 + 2};
    EXPECT_TRUE(CDibDrawAction::DrawTo(&f.target, &f.source, 0, 0, &r));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x) {
            // The 4 by 3 source occupies columns 2 to 5 and rows 2 to 4. The rest of the region
            // lies outside the source and must leave the target as it was.
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 5;
            EXPECT_EQ(PixelAt(f.target, x, y), inside ? PatternPixel(x - 2, y - 2, 2) : PatternPixel(x, y, 1));
        }
}

TEST(DrawTo, OversizedSixArgumentFormEqualsTheWholeSource) {
    Fixture a(8, 8, 5, 4), b(8, 8, 5, 4);
    // Asks for 10 by 9 pixels from a 5 by 4 source. The excess is clipped away, so the outcome has
    // to match the form that takes no size.
    EXPECT_TRUE(CDibDrawAction::DrawTo(&a.target, &a.source, 0, 0, 5 + 5, 4 + 5));
    EXPECT_TRUE(CDibDrawAction::DrawTo(&b.target, &b.source, 0, 0));
    EXPECT_EQ(Bytes(a.target), Bytes(b.target));
}

// Results where nothing is written: DrawTo's early "true" cases and the clipped-away "false" ones.
// The blends have no early exit, so they answer false wherever nothing is written.
TEST(Compose, ResultsWhenNothingIsWritten) {
    constexpr int W = 6, H = 5;
    struct Case {
        const char* what;
        int x, y;
        RECT r;
        // What DrawTo alone returns. The rows are true where x plus the region's width is at most
        // 0 or where y is at least H, and false otherwise. An inverted region has a negative
        // width: at x = 3 its right edge is 3 - 2 = 1, so false, while at x = -5 it is -7, so
        // true.
        bool copyResult;
    };
    // The extreme rows need arithmetic wider than 32 bits. For "sum overflowing right" the right
    // edge is INT_MAX - 1 + 3; wrapped, it would turn negative, look like a region wholly to the
    // left and change the answer to true.
    const Case cases[] = {
        {"wholly left", -10, 0, {0, 0, 10, 3}, true},
        {"left edge touching", -4, 1, {0, 0, 4, 3}, true},
        {"wholly below", 0, H, {0, 0, 4, 3}, true},
        {"far below", 0, INT_MAX, {0, 0, 4, 3}, true},
        {"wholly right", W, 0, {0, 0, 4, 3}, false},
        {"wholly above", 0, -5, {0, 0, 4, 5}, false},
        {"empty region inside", 2, 2, {0, 0, 0, 0}, false},
        {"empty region at x 0", 0, 2, {0, 0, 0, 0}, true},
        {"empty region below", 2, H, {0, 0, 0, 0}, true},
        {"region right of the source", 1, 1, {4, 0, 9, 3}, false},
        {"region below the source", 1, 1, {0, 4, 3, 9}, false},
        {"inverted region", 3, 2, {3, 0, 1, 3}, false},
        {"inverted region far left", -5, 2, {3, 0, 1, 3}, true},
        {"INT_MAX position", INT_MAX, INT_MAX, {0, 0, 4, 4}, true},
        {"INT_MAX x", INT_MAX, 0, {0, 0, 4, 4}, false},
        {"sum overflowing left", INT_MIN + 1, 0, {INT_MAX - 3, 0, INT_MAX, 3}, true},
        {"sum overflowing right", INT_MAX - 1, 0, {INT_MIN, 0, INT_MIN + 3, 3}, false},
        {"region beyond INT_MAX rows", 0, INT_MIN, {0, INT_MAX - 2, 4, INT_MAX}, false},
    };
    for (const Case& c : cases) {
        for (Op op : {Op::Copy, Op::Alpha, Op::Blend}) {
            // A new pair of bitmaps for each operation keeps a stray write by one from being
            // blamed on the next.
            Fixture f(W, H, 4, 4);
            const std::vector<uint8_t> before = Bytes(f.target);
            EXPECT_EQ(RunOp(op, &f.target, &f.source, c.x, c.y, &c.r), op == Op::Copy ? c.copyResult : false)
                << c.what << " op " << static_cast<int>(op);
            EXPECT_EQ(Bytes(f.target), before) << c.what << " op " << static_cast<int>(op);
        }
    }
}

// Regions spanning the whole int range still land pixel for pixel where exact arithmetic puts them.
TEST(Compose, ExtremeRegionsLandExactly) {
    for (Op op : {Op::Copy, Op::Alpha, Op::Blend}) {
        Fixture a(6, 5, 4, 3), b(6, 5, 4, 3);
        // With position and region corner both at INT_MIN, source column 0 lands at INT_MIN -
        // INT_MIN = 0. The result must equal drawing the whole source at the origin, even though
        // the region's width does not fit in an int.
        const RECT huge = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
        const RECT whole = {0, 0, 4, 3};
        EXPECT_TRUE(RunOp(op, &a.target, &a.source, INT_MIN, INT_MIN, &huge));
        EXPECT_TRUE(RunOp(op, &b.target, &b.source, 0, 0, &whole));
        EXPECT_EQ(Bytes(a.target), Bytes(b.target)) << static_cast<int>(op);

        // Source column 0 lands at INT_MAX - (INT_MIN + 1) = 2^32 - 2 in exact arithmetic: far right of
        // the target. 32-bit sums would wrap it to -2 and draw columns 2 and 3 at the left edge.
        Fixture c(6, 5, 4, 3);
        const std::vector<uint8_t> before = Bytes(c.target);
        const RECT wraps = {INT_MIN + 1, 0, 4, 3};
        EXPECT_FALSE(RunOp(op, &c.target, &c.source, INT_MAX, 0, &wraps));
        // The row version: source row 0 lands at -1 - (INT_MIN + 1) = INT_MAX - 1, far below the
        // target. The position -1 itself is not below the bottom edge, so DrawTo has no early true
        // to give and answers false like the blends.
        const RECT wrapsRows = {0, INT_MIN + 1, 4, 3};
        EXPECT_FALSE(RunOp(op, &c.target, &c.source, 0, -1, &wrapsRows));
        EXPECT_EQ(Bytes(c.target), before) << static_cast<int>(op);
    }
}

TEST(Compose, NullAndEmptyBitmapsAndNullRegionAreRefused) {
    for (Op op : {Op::Copy, Op::Alpha, Op::Blend}) {
        Fixture f(4, 4, 4, 4);
        // A default-constructed bitmap has no section, which makes it a failed bitmap in either
        // role.
        CDibBitmap empty;
        const RECT r = {0, 0, 4, 4};
        const std::vector<uint8_t> before = Bytes(f.target);
        EXPECT_FALSE(RunOp(op, nullptr, &f.source, 0, 0, &r));
        EXPECT_FALSE(RunOp(op, &f.target, nullptr, 0, 0, &r));
        EXPECT_FALSE(RunOp(op, &f.target, &empty, 0, 0, &r));
        EXPECT_FALSE(RunOp(op, &empty, &f.source, 0, 0, &r));
        EXPECT_FALSE(RunOp(op, &f.target, &f.source, 0, 0, nullptr));
        EXPECT_EQ(Bytes(f.target), before);
        // A refused draw must not create a section in the empty target as a side effect.
        EXPECT_TRUE(empty.IsFailed());
    }
    Fixture f(4, 4, 4, 4);
    CDibBitmap empty;
    // The same refusals through the forms that take no RECT, which RunOp does not reach.
    EXPECT_FALSE(CDibDrawAction::DrawTo(nullptr, &f.source, 0, 0));
    EXPECT_FALSE(CDibDrawAction::DrawTo(&f.target, nullptr, 0, 0));
    EXPECT_FALSE(CDibDrawAction::DrawTo(&f.target, &empty, 0, 0));
    EXPECT_FALSE(CDibDrawAction::DrawTo(&empty, &f.source, 0, 0));
    EXPECT_FALSE(CDibDrawAction::DrawTo(&empty, &f.source, 0, 0, 2, 2));
    EXPECT_FALSE(CDibDrawAction::AlphaDrawTo(nullptr, &f.source, 0, 0));
    EXPECT_FALSE(CDibDrawAction::AlphaDrawTo(&f.target, nullptr, 0, 0));
    EXPECT_FALSE(CDibDrawAction::AlphaDrawTo(&f.target, &empty, 0, 0));
    EXPECT_FALSE(CDibDrawAction::AlphaDrawTo(&empty, &f.source, 0, 0));
    EXPECT_FALSE(CDibDrawAction::AlphaDrawTo(&empty, &f.source, 0, 0, 2, 2));
}

// One pixel of each blend, as the worked examples and the truncation cases give it.
TEST(Compose, PixelArithmetic) {
    struct Case {
        const char* what;
        Op op;
        int opacity;
        uint32_t src, dst, expected;
    };
    const Case cases[] = {
        {"alpha worked example", Op::Alpha, 0, Bgra(200, 100, 0, 128), Bgra(0, 50, 255, 7), Bgra(100, 74, 127, 255)},
        {"alpha 0 keeps colours", Op::Alpha, 0, Bgra(9, 99, 199, 0), Bgra(1, 2, 3, 4), Bgra(1, 2, 3, 255)},
        {"alpha 255 takes the source", Op::Alpha, 0, Bgra(9, 99, 199, 255), Bgra(1, 2, 3, 4), Bgra(9, 99, 199, 255)},
        {"alpha terms truncated apart", Op::Alpha, 0, Bgra(10, 10, 10, 100), Bgra(10, 10, 10, 0), Bgra(9, 9, 9, 255)},
        {"blend worked example", Op::Blend, 64, Bgra(200, 100, 0, 3), Bgra(0, 50, 255, 9), Bgra(50, 62, 191, 255)},
        {"blend terms truncated apart", Op::Blend, 100, Bgra(10, 10, 10, 0), Bgra(10, 10, 10, 0), Bgra(9, 9, 9, 255)},
        {"blend opacity 0", Op::Blend, 0, Bgra(200, 100, 0, 3), Bgra(0, 50, 255, 9), Bgra(0, 50, 255, 255)},
        {"blend opacity 255", Op::Blend, 255, Bgra(200, 100, 0, 3), Bgra(0, 50, 255, 9), Bgra(200, 100, 0, 255)},
        {"opacity below 0 is 0", Op::Blend, INT_MIN, Bgra(200, 100, 0, 3), Bgra(0, 50, 255, 9), Bgra(0, 50, 255, 255)},
        {"opacity -1 is 0", Op::Blend, -1, Bgra(200, 100, 0, 3), Bgra(0, 50, 255, 9), Bgra(0, 50, 255, 255)},
        {"opacity 256 is 255", Op::Blend, 256, Bgra(200, 100, 0, 3), Bgra(0, 50, 255, 9), Bgra(200, 100, 0, 255)},
        {"opacity above 255 is 255", Op::Blend, INT_MAX, Bgra(200, 100, 0, 3), Bgra(0, 50, 255, 9),
         Bgra(200, 100, 0, 255)},
    };
    for (const Case& c : cases) {
        // One-pixel bitmaps leave geometry out of it, so a mismatch points at the arithmetic. The
        // ASSERTs end the test before a pixel of a missing section is read.
        CDibBitmap target, source;
        ASSERT_TRUE(target.Create(1, 1));
        ASSERT_TRUE(source.Create(1, 1));
        FillSolid(source, c.src);
        FillSolid(target, c.dst);
        const RECT r = {0, 0, 1, 1};
        EXPECT_TRUE(RunOp(c.op, &target, &source, 0, 0, &r, c.opacity)) << c.what;
        EXPECT_EQ(PixelAt(target, 0, 0), c.expected) << c.what << std::hex << " got " << PixelAt(target, 0, 0);
    }
}

TEST(AlphaDrawTo, OpaqueSourceWritesWhatDrawToWrites) {
    Fixture a(9, 7, 5, 4), b(9, 7, 5, 4);
    for (CDibBitmap* s : {&a.source, &b.source}) {
        uint8_t* bits = static_cast<uint8_t*>(s->GetWriteDibData());
        // Byte 3 of each four-byte pixel is alpha. At 255 the target's share is multiplied by 0
        // and the source's colours come through exactly; the alpha written by the blend then also
        // equals the copied one, so whole buffers can be compared.
        for (int i = 0; i < 5 * 4; ++i) bits[4 * i + 3] = 255;
    }
    EXPECT_TRUE(CDibDrawAction::DrawTo(&a.target, &a.source, 3, -1));
    EXPECT_TRUE(CDibDrawAction::AlphaDrawTo(&b.target, &b.source, 3, -1));
    EXPECT_EQ(Bytes(a.target), Bytes(b.target));
}

TEST(AlphaBlendDrawTo, SourceAlphaPlaysNoPart) {
    Fixture a(6, 6, 6, 6), b(6, 6, 6, 6);
    uint8_t* bits = static_cast<uint8_t*>(b.source.GetWriteDibData());
    // XOR with a nonzero constant changes the alpha of all 36 source pixels and leaves the colours
    // alone. If the blend read that byte at all, the two targets would differ.
    for (int i = 0; i < 36; ++i) bits[4 * i + 3] ^= 0x5A;
    const RECT r = {0, 0, 6, 6};
    // Opacity 77 lies strictly between the ends, so both source and target contribute to the
    // result.
    EXPECT_TRUE(CDibDrawAction::AlphaBlendDrawTo(&a.target, &a.source, 1, 1, &r, 77));
    EXPECT_TRUE(CDibDrawAction::AlphaBlendDrawTo(&b.target, &b.source, 1, 1, &r, 77));
    EXPECT_EQ(Bytes(a.target), Bytes(b.target));
}

TEST(AlphaBlendDrawTo, NullOrFailedSourceIsRefused) {
    Fixture f(3, 3, 3, 3);
    CDibBitmap empty;
    const RECT r = {0, 0, 3, 3};
    EXPECT_FALSE(CDibDrawAction::AlphaBlendDrawTo(&f.target, nullptr, 0, 0, &r, 10));
    EXPECT_FALSE(CDibDrawAction::AlphaBlendDrawTo(&f.target, &empty, 0, 0, &r, 10));
    EXPECT_FALSE(CDibDrawAction::AlphaBlendDrawTo(nullptr, &f.source, 0, 0, &r, 10));
    EXPECT_FALSE(CDibDrawAction::AlphaBlendDrawTo(&empty, &f.source, 0, 0, &r, 10));
}

// The blends touch only the clipped block, and make every pixel in it opaque.
TEST(Compose, BlendsWriteOpaquePixelsInsideTheBlockOnly) {
    for (Op op : {Op::Alpha, Op::Blend}) {
        Fixture f(10, 10, 10, 10);
        const RECT r = {0, 0, 10, 10};
        EXPECT_TRUE(RunOp(op, &f.target, &f.source, -3, 2, &r, 99));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                // At (-3, 2) the clipped block is columns 0 to 6 and rows 2 to 9. Outside it the
                // full pixel is compared, so an alpha byte forced to 255 beyond the block would be
                // caught too.
                if (x < 7 && y >= 2) EXPECT_EQ(PixelAt(f.target, x, y) >> 24, 255u) << x << "," << y;
                else EXPECT_EQ(PixelAt(f.target, x, y), PatternPixel(x, y, 1)) << x << "," << y;
            }
    }
}

TEST(CloneTo, CopiesTheImageIntoANewSection) {
    CDibBitmap source, target;
    ASSERT_TRUE(source.Create(4, 3));
    FillPattern(source, 5);
    source.SetAlpha(true);
    ASSERT_TRUE(target.Create(2, 2));
    // Kept to find out afterwards whether the replaced section was deleted. GetObjectType stops
    // reporting a bitmap once the object is gone.
    const HBITMAP old = target.GetHandle();
    EXPECT_TRUE(CDibDrawAction::CloneTo(&target, &source));
    SIZE size{};
    ASSERT_TRUE(target.GetBitmapSize(size));
    EXPECT_EQ(size.cx, 4);
    EXPECT_EQ(size.cy, 3);
    EXPECT_EQ(Bytes(target), Bytes(source));
    EXPECT_EQ(Bytes(target).size(), 48u);
    EXPECT_NE(GetObjectType(old), static_cast<DWORD>(OBJ_BITMAP));
    // CloneTo transfers the image but not the alpha flag, although the source had it set. Copying
    // a CDibBitmap by assignment does carry the flag.
    EXPECT_FALSE(target.HasAlphaChannel());
}

// An empty source counts as a valid image to clone: the call succeeds and the target loses its
// section. GrayTo treats the same input as a failure and keeps the target.
TEST(CloneTo, EmptySourceEmptiesTheTarget) {
    CDibBitmap source, target;
    ASSERT_TRUE(target.Create(2, 2));
    EXPECT_TRUE(CDibDrawAction::CloneTo(&target, &source));
    EXPECT_TRUE(target.IsFailed());
}

// Gray is the sum of the three colours divided by 3 and rounded down: 10 + 20 + 31 = 61 gives 20,
// and 255 + 255 + 254 = 764 gives 254. The source's alpha byte passes through unchanged.
TEST(GrayTo, GrayIsTheTruncatedThirdAndAlphaIsKept) {
    struct Case {
        uint32_t src, expected;
    };
    const Case cases[] = {
        {Bgra(10, 20, 31, 128), Bgra(20, 20, 20, 128)},   {Bgra(255, 255, 255, 0), Bgra(255, 255, 255, 0)},
        {Bgra(1, 1, 0, 77), Bgra(0, 0, 0, 77)},           {Bgra(0, 0, 2, 255), Bgra(0, 0, 0, 255)},
        {Bgra(255, 255, 254, 1), Bgra(254, 254, 254, 1)},
    };
    CDibBitmap source, target;
    ASSERT_TRUE(source.Create(static_cast<int>(sizeof cases / sizeof cases[0]), 1));
    source.SetAlpha(true);
    for (int i = 0; i < static_cast<int>(sizeof cases / sizeof cases[0]); ++i) SetPixelAt(source, i, 0, cases[i].src);
    ASSERT_TRUE(target.Create(1, 1));
    // The target is 1 by 1 and the source five pixels wide, so GrayTo has to replace this section
    // and delete it.
    const HBITMAP old = target.GetHandle();
    EXPECT_TRUE(CDibDrawAction::GrayTo(&target, &source));
    EXPECT_NE(GetObjectType(old), static_cast<DWORD>(OBJ_BITMAP));
    for (int i = 0; i < static_cast<int>(sizeof cases / sizeof cases[0]); ++i)
        EXPECT_EQ(PixelAt(target, i, 0), cases[i].expected) << i;
    EXPECT_FALSE(target.HasAlphaChannel());
}

TEST(GrayTo, EmptySourceLeavesTheTargetAlone) {
    CDibBitmap source, target;
    ASSERT_TRUE(target.Create(2, 2));
    FillPattern(target, 3);
    const std::vector<uint8_t> before = Bytes(target);
    EXPECT_FALSE(CDibDrawAction::GrayTo(&target, &source));
    EXPECT_EQ(Bytes(target), before);
    EXPECT_FALSE(CDibDrawAction::GrayTo(&target, nullptr));
    // The filled target stands in as a valid source here, leaving the null pointer as the one
    // reason to refuse. The closing byte comparison covers these calls as well.
    EXPECT_FALSE(CDibDrawAction::GrayTo(nullptr, &target));
    EXPECT_FALSE(CDibDrawAction::CloneTo(nullptr, &target));
    EXPECT_FALSE(CDibDrawAction::CloneTo(&target, nullptr));
    EXPECT_EQ(Bytes(target), before);
}

// One bitmap as target and source: the same bytes as drawing from a copy of it, for overlaps in
// every direction (rows up and down, columns left and right, the same rows, the same place) and for
// rows longer than the stage the blits copy through.
TEST(Compose, SameBitmapAsTargetAndSourceActsOnACopy) {
    struct Case {
        int w, h, x, y;
        RECT r;
    };
    // Several rows are clipped as well as overlapping. In the 260 case, 690 columns are asked for
    // but 440 fit, so columns 0 to 439 move to 260 to 699 and columns 260 to 439 are both read and
    // written. Copying forwards in place would read pixels already overwritten.
    const Case cases[] = {
        {9, 8, 2, 1, {0, 0, 7, 6}},       {9, 8, -2, -1, {1, 1, 9, 8}},     {9, 8, 3, 2, {2, 2, 8, 7}},
        {9, 8, 1, 2, {2, 2, 8, 7}},       {9, 8, 2, 2, {2, 2, 8, 7}},       {9, 8, 0, 5, {0, 1, 9, 7}},
        {9, 8, 0, 0, {0, 3, 9, 8}},       {700, 3, 5, 0, {0, 0, 700, 3}},   {700, 3, 0, 1, {9, 0, 700, 3}},
        {700, 3, 260, 0, {0, 0, 690, 3}}, {700, 3, 0, 0, {300, 0, 700, 2}},
    };
    for (const Case& c : cases) {
        for (Op op : {Op::Copy, Op::Alpha, Op::Blend}) {
            CDibBitmap self, expected, copy;
            ASSERT_TRUE(self.Create(c.w, c.h));
            FillPattern(self, 7);
            ASSERT_TRUE(expected.Create(c.w, c.h));
            FillPattern(expected, 7);
            // The copy must be taken before self is drawn on. Drawing from it onto a twin of self
            // gives the reference result, with no overlap involved.
            ASSERT_TRUE(CDibDrawAction::CloneTo(&copy, &self));
            const bool want = RunOp(op, &expected, &copy, c.x, c.y, &c.r, 140);
            EXPECT_EQ(RunOp(op, &self, &self, c.x, c.y, &c.r, 140), want);
            // Comparing inside EXPECT_TRUE keeps the pixel bytes out of the failure message; the
            // streamed text identifies the case instead.
            EXPECT_TRUE(Bytes(self) == Bytes(expected))
                << "op " << static_cast<int>(op) << " at " << c.x << "," << c.y << " width " << c.w;
        }
    }
}

TEST(Compose, CloneAndGrayOfTheBitmapItself) {
    CDibBitmap self, gray;
    ASSERT_TRUE(self.Create(5, 4));
    FillPattern(self, 9);
    const std::vector<uint8_t> before = Bytes(self);
    EXPECT_TRUE(CDibDrawAction::CloneTo(&self, &self));
    EXPECT_EQ(Bytes(self), before);

    // The reference gray image has to be made first, because the next call overwrites self.
    ASSERT_TRUE(CDibDrawAction::GrayTo(&gray, &self));
    const HBITMAP handle = self.GetHandle();
    EXPECT_TRUE(CDibDrawAction::GrayTo(&self, &self));
    // In place, GrayTo rewrites the pixels within the existing section, so handles and pointers
    // held by callers stay valid. With a separate target it installs a new section.
    EXPECT_EQ(self.GetHandle(), handle);
    EXPECT_EQ(Bytes(self), Bytes(gray));

    CDibBitmap empty;
    // With an empty bitmap in both roles each operation keeps its rule for an empty source:
    // cloning succeeds and graying fails.
    EXPECT_TRUE(CDibDrawAction::CloneTo(&empty, &empty));
    EXPECT_TRUE(empty.IsFailed());
    EXPECT_FALSE(CDibDrawAction::GrayTo(&empty, &empty));
}
