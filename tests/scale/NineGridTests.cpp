// Nine-grid for any scale and tiling with an origin: a seeded property test of the cell layout (no seam,
// no pixel outside its cell), worked fixtures of the fill modes and of shrinking margins, the tiling
// formula at negative and huge origins, and the refusals.
#include "support/Bitmaps.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

using namespace DibNS;
using dibtest::PixelAt;
using dibtest::SetPixelAt;
using Fill = CDibDrawAction::Fill;
using Sampling = CDibDrawAction::Sampling;

namespace {

// No cell colour or frame colour can equal this value: those all have alpha 0xFF and this has
// 0x13. A pixel that still holds it was therefore not written.
constexpr uint32_t kUntouched = 0x13579BDFu;

// The nine factors run from 1 to 9 and give nine distinct colours. From factor 6 on the product
// passes 24 bits (6 * 0x302010 = 0x120C060), and the OR with 0xFF000000 absorbs the carry, so
// every cell stays opaque.
uint32_t CellColour(int col, int row) { return 0xFF000000u | static_cast<uint32_t>(0x302010 * (1 + col + 3 * row)); }

void Paint(CDibBitmap& b, uint32_t pixel) {
    SIZE s{};
    b.GetBitmapSize(s);
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x) SetPixelAt(b, x, y, pixel);
}

// The test's own layout of one axis: margins shrunk in proportion, then the three cells' bounds.
std::vector<int64_t> Bounds(int64_t start, int64_t end, int64_t m1, int64_t m2) {
    // Held in 64 bits, since the product m1 * length below could outgrow an int.
    const int64_t length = end - start;
    if (m1 + m2 > length) {
        // The first margin is rounded down and the second takes what is left, so the two always
        // add up to the length. Margins 4 and 6 over 5 give 4 * 5 / 10 = 2, then 3. The division
        // is reached only when m1 + m2 exceeds the length, so for a non-empty axis the divisor is
        // positive.
        const int64_t a = m1 * length / (m1 + m2);
        m2 = length - a;
        m1 = a;
    }
    // Neighbouring cells share a bound, so no pixel can fall between them. After shrinking, start
    // + m1 equals end - m2 and the centre is empty.
    return {start, start + m1, end - m2, end};
}

// Cells are half-open, so a pixel on a shared bound belongs to the later cell and an empty cell
// matches nothing. Returns -1 outside the whole axis.
int CellOf(const std::vector<int64_t>& b, int64_t v) {
    for (int i = 0; i < 3; ++i)
        if (v >= b[i] && v < b[i + 1]) return i;
    return -1;
}

// Each round draws a random nine-grid and predicts every target pixel from Bounds and CellOf
// alone. Because each source piece has a single colour, the expected value depends only on the
// cell, whatever the fill mode or sampling.
TEST(NineGridProperty, EveryPixelBelongsToItsCell) {
    // A fixed seed repeats the same rounds on each run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(9);
    const Fill fills[] = {Fill::Stretch, Fill::Repeat, Fill::Round};
    for (int round = 0; round < 400; ++round) {
        // A source whose nine pieces are each one opaque colour, inside a frame of another.
        const int sl = rng() % 4, sr = rng() % 4, st = rng() % 4, sb = rng() % 4;
        // The centre may be 0 wide or high, like any margin, so cells without source pixels are
        // covered too.
        const int cw = rng() % 4, ch = rng() % 4;
        const int ow = sl + cw + sr, oh = st + ch + sb;
        if (ow == 0 || oh == 0) continue;
        CDibBitmap source, target;
        ASSERT_TRUE(source.Create(ow + 2, oh + 2));
        // The green frame lies just outside the source rectangle. Sampling that reaches past that
        // rectangle brings in green, which is no cell's colour.
        Paint(source, 0xFF00FF00u);
        // Running edges of the pieces, starting at 1 to step over the frame. A piece of size 0 has
        // two equal edges and the painting loop skips it.
        const int sx[4] = {1, 1 + sl, 1 + sl + cw, 1 + ow}, sy[4] = {1, 1 + st, 1 + st + ch, 1 + oh};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int y = sy[r]; y < sy[r + 1]; ++y)
                    for (int x = sx[c]; x < sx[c + 1]; ++x) SetPixelAt(source, x, y, CellColour(c, r));
        const int tw = 1 + rng() % 40, th = 1 + rng() % 40;
        ASSERT_TRUE(target.Create(tw, th));
        Paint(target, kUntouched);
        CDibDrawAction::NineGridOptions o;
        // Target margins of 0 to 8 are drawn independently of the source margins of 0 to 3, so
        // corners are enlarged, reduced or dropped. Their sum can also exceed a small destination,
        // which exercises the shrinking.
        o.left = rng() % 9;
        o.right = rng() % 9;
        o.top = rng() % 9;
        o.bottom = rng() % 9;
        o.fillX = fills[rng() % 3];
        o.fillY = fills[rng() % 3];
        o.hollow = rng() % 4 == 0;
        // Smooth sampling must still give pure colours: a blend of two neighbouring pieces would
        // match neither cell.
        o.sampling = rng() % 2 ? Sampling::Smooth : Sampling::Nearest;
        // rng() is unsigned, so the cast has to come before the subtraction for the offset to go
        // below zero (-6 to 5).
        const int dl = static_cast<int>(rng() % 12) - 6, dt = static_cast<int>(rng() % 12) - 6;
        const RECT dest{dl, dt, dl + 1 + static_cast<int>(rng() % 45), dt + 1 + static_cast<int>(rng() % 45)};
        ASSERT_TRUE(CDibDrawAction::DrawNineGrid(&target, &source, dest, RECT{sx[0], sy[0], sx[3], sy[3]},
                                                 RECT{sx[1], sy[1], sx[2], sy[2]}, o));
        // The bounds come from the unclipped destination. Clipping at the target's edges must not
        // shift or rescale any cell.
        const auto bx = Bounds(dest.left, dest.right, o.left, o.right);
        const auto by = Bounds(dest.top, dest.bottom, o.top, o.bottom);
        const int srcW[3] = {sl, cw, sr}, srcH[3] = {st, ch, sb};
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const int c = CellOf(bx, x), r = CellOf(by, y);
                // The sentinel stays expected outside the destination, in a hollow centre and in
                // cells whose source piece is empty. The tests for c and r come first because -1
                // must not index srcW or srcH.
                uint32_t want = kUntouched;
                if (c >= 0 && r >= 0 && srcW[c] > 0 && srcH[r] > 0 && !(o.hollow && c == 1 && r == 1))
                    want = CellColour(c, r);
                ASSERT_EQ(PixelAt(target, x, y), want)
                    << "round " << round << " at " << x << "," << y << " cell " << c << "," << r;
            }
    }
}

// A 1-pixel-high strip: margins 1 | centre A B | 1 (source margins across 0, so tiles keep the centre's
// width scaled by the left and right margins: 2 * (1 + 1) / (1 + 1) = 2).
std::vector<uint32_t> Strip(Fill fill, int width, int marginL, int marginR) {
    const uint32_t px[4] = {0xFF0000AAu, 0xFF0000BBu, 0xFF0000CCu, 0xFF0000DDu};
    CDibBitmap source, target;
    // EXPECT rather than ASSERT, because the fatal macros need a function returning void and this
    // one returns the pixels.
    EXPECT_TRUE(source.Create(4, 1));
    for (int x = 0; x < 4; ++x) SetPixelAt(source, x, 0, px[x]);
    EXPECT_TRUE(target.Create(width, 1));
    CDibDrawAction::NineGridOptions o;
    o.left = marginL;
    o.right = marginR;
    o.fillX = fill;
    // Nearest keeps source bytes unmixed, so the low byte of each result names the source pixel it
    // came from.
    o.sampling = Sampling::Nearest;
    EXPECT_TRUE(
        CDibDrawAction::DrawNineGrid(&target, &source, RECT{0, 0, width, 1}, RECT{0, 0, 4, 1}, RECT{1, 0, 3, 1}, o));
    std::vector<uint32_t> out;
    for (int x = 0; x < width; ++x) out.push_back(PixelAt(target, x, 0) & 0xFF);
    return out;
}

TEST(NineGridFixtures, FillModes) {
    using V = std::vector<uint32_t>;
    // Centre of 5: stretched (nearest), repeated from its start and cut, or three whole tiles of 1, 2, 2.
    EXPECT_EQ(Strip(Fill::Stretch, 7, 1, 1), (V{0xAA, 0xBB, 0xBB, 0xCC, 0xCC, 0xCC, 0xDD}));
    EXPECT_EQ(Strip(Fill::Repeat, 7, 1, 1), (V{0xAA, 0xBB, 0xCC, 0xBB, 0xCC, 0xBB, 0xDD}));
    // The tile that is 1 pixel wide has its centre exactly on the border between B and C, at 0.5 *
    // 2 = 1.0, and that position belongs to C. Hence CC comes first, then two whole BB CC tiles.
    EXPECT_EQ(Strip(Fill::Round, 7, 1, 1), (V{0xAA, 0xCC, 0xBB, 0xCC, 0xBB, 0xCC, 0xDD}));
    // Margins at twice the source's: corners scaled, tiles of 2 * (2 + 2) / 2 = 4 pixels.
    EXPECT_EQ(Strip(Fill::Repeat, 10, 2, 2), (V{0xAA, 0xAA, 0xBB, 0xBB, 0xCC, 0xCC, 0xBB, 0xBB, 0xDD, 0xDD}));
    // Margins larger than the image shrink in proportion: 4 and 6 over 5 give 2 and 3.
    EXPECT_EQ(Strip(Fill::Stretch, 5, 4, 6), (V{0xAA, 0xAA, 0xDD, 0xDD, 0xDD}));
}

TEST(NineGridFixtures, SmoothCornersAtOneAndAHalf) {
    // A 2 x 2 corner of a gradient at 150 %: the corner cell is its source scaled smoothly, the same
    // bytes as ScaleDrawTo of the piece onto the cell.
    CDibBitmap source, grid, alone;
    ASSERT_TRUE(source.Create(6, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) SetPixelAt(source, x, y, dibtest::PatternPixel(x, y) | 0xFF000000u);
    ASSERT_TRUE(grid.Create(12, 12));
    ASSERT_TRUE(alone.Create(12, 12));
    CDibDrawAction::NineGridOptions o;
    // Source margins of 2 drawn at 3 make the 150 %.
    o.left = o.top = o.right = o.bottom = 3;
    ASSERT_TRUE(
        CDibDrawAction::DrawNineGrid(&grid, &source, RECT{0, 0, 12, 12}, RECT{0, 0, 6, 6}, RECT{2, 2, 4, 4}, o));
    // Neither call names a sampling mode, so the comparison relies on both defaults being the
    // same.
    ASSERT_TRUE(CDibDrawAction::ScaleDrawTo(&alone, &source, RECT{0, 0, 3, 3}, RECT{0, 0, 2, 2}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(grid, x, y), PixelAt(alone, x, y));
}

TEST(NineGridRefusals, RecordAReason) {
    CDibBitmap source, target;
    ASSERT_TRUE(source.Create(6, 6));
    ASSERT_TRUE(target.Create(6, 6));
    CDibDrawAction::NineGridOptions o, negative;
    negative.left = -1;
    const RECT all{0, 0, 6, 6}, centre{2, 2, 4, 4};
    EXPECT_FALSE(CDibDrawAction::DrawNineGrid(nullptr, &source, all, all, centre, o));
    EXPECT_FALSE(CDibDrawAction::DrawNineGrid(&target, &target, all, all, centre, o));
    EXPECT_FALSE(CDibDrawAction::DrawNineGrid(&target, &source, RECT{0, 0, 0, 6}, all, centre, o));
    EXPECT_FALSE(CDibDrawAction::DrawNineGrid(&target, &source, all, RECT{0, 0, 7, 6}, centre, o));
    // This source rectangle lies inside the bitmap, but the centre starts at x = 2, to the left of
    // it.
    EXPECT_FALSE(CDibDrawAction::DrawNineGrid(&target, &source, all, RECT{3, 0, 6, 6}, centre, o));
    // Cleared so that the code read below comes from the negative margin and not from one of the
    // refusals above.
    ClearLastDibError();
    EXPECT_FALSE(CDibDrawAction::DrawNineGrid(&target, &source, all, all, centre, negative));
    EXPECT_EQ(GetLastDibError(), DibError::InvalidArgument);
    // Wholly outside the target, and huge: true.
    EXPECT_TRUE(
        CDibDrawAction::DrawNineGrid(&target, &source, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, all, centre, o));
    // The destination is 2^32 - 1 wide, more than an int can hold, so the tile layout of each fill
    // mode is tried at that size as well.
    o.fillX = o.fillY = Fill::Round;
    EXPECT_TRUE(
        CDibDrawAction::DrawNineGrid(&target, &source, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, all, centre, o));
    o.fillX = o.fillY = Fill::Repeat;
    EXPECT_TRUE(
        CDibDrawAction::DrawNineGrid(&target, &source, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, all, centre, o));
}

// --- Tiling with an origin -------------------------------------------------------------------------------

int64_t FloorMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

TEST(TileOrigin, EveryPixelFollowsThePattern) {
    std::mt19937 rng(42);
    CDibBitmap source, target;
    ASSERT_TRUE(source.Create(9, 7));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) SetPixelAt(source, x, y, dibtest::PatternPixel(x, y, 5));
    ASSERT_TRUE(target.Create(23, 19));
    // The extreme origins make x - origin overflow an int: 0 - INT_MIN is already one more than
    // INT_MAX. The expected value is therefore worked out in 64 bits.
    const int origins[] = {0, 3, -7, INT_MIN, INT_MAX, INT_MIN + 1, 1000003};
    for (int round = 0; round < 200; ++round) {
        Paint(target, kUntouched);
        // Tiles partly outside the source too (those pixels are left alone).
        const int tl = static_cast<int>(rng() % 12) - 2, tt = static_cast<int>(rng() % 10) - 2;
        const RECT tile{tl, tt, tl + 1 + static_cast<int>(rng() % 8), tt + 1 + static_cast<int>(rng() % 8)};
        const int al = static_cast<int>(rng() % 30) - 5, at = static_cast<int>(rng() % 26) - 5;
        // The area can be empty, since its width and height start at 0. The call must still return
        // true and leave the target as it was.
        const RECT area{al, at, al + static_cast<int>(rng() % 30), at + static_cast<int>(rng() % 30)};
        const int ox = origins[rng() % 7];
        const int oy = origins[rng() % 7];
        ASSERT_TRUE(CDibDrawAction::TileDrawTo(&target, &source, area, tile, ox, oy));
        const int64_t tw = tile.right - tile.left, th = tile.bottom - tile.top;
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 23; ++x) {
                uint32_t want = kUntouched;
                if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
                    // FloorMod keeps the offset in 0 to tw - 1 to the left of the origin, where %
                    // alone would go negative. With x = 0, ox = 3 and tw = 4, -3 becomes 1, the
                    // tile's second column.
                    const int64_t sx = tile.left + FloorMod(int64_t(x) - ox, tw);
                    const int64_t sy = tile.top + FloorMod(int64_t(y) - oy, th);
                    if (sx >= 0 && sx < 9 && sy >= 0 && sy < 7)
                        want = PixelAt(source, static_cast<int>(sx), static_cast<int>(sy));
                }
                ASSERT_EQ(PixelAt(target, x, y), want) << "round " << round << " at " << x << "," << y;
            }
    }
}

TEST(TileOrigin, AtTheAreaCornerItIsTileDrawTo) {
    CDibBitmap source, a, b;
    ASSERT_TRUE(source.Create(12, 9));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) SetPixelAt(source, x, y, dibtest::PatternPixel(x, y, 8));
    ASSERT_TRUE(a.Create(31, 20));
    ASSERT_TRUE(b.Create(31, 20));
    // The area is 25 x 13 and the tile 10 x 6, so the pattern is cut on both axes (two tiles and 5
    // columns, two tiles and 1 row).
    const RECT area{5, 7, 30, 20}, tile{2, 3, 12, 9};
    ASSERT_TRUE(CDibDrawAction::TileDrawTo(&a, &source, area, tile));
    ASSERT_TRUE(CDibDrawAction::TileDrawTo(&b, &source, area, tile, area.left, area.top));
    // The whole bitmaps are compared, so a write outside the area by just one of the two calls
    // would show as well.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 31; ++x) ASSERT_EQ(PixelAt(a, x, y), PixelAt(b, x, y));
    // Refusals: a null bitmap or one bitmap as both.
    EXPECT_FALSE(CDibDrawAction::TileDrawTo(nullptr, &source, area, tile, 0, 0));
    EXPECT_FALSE(CDibDrawAction::TileDrawTo(&a, &a, area, tile, 0, 0));
    EXPECT_EQ(GetLastDibError(), DibError::InvalidArgument);
}

}  // namespace
