// Rectangles are clipped before the graphics services see them. First the clipping itself against
// the sampling rule it must keep (every destination pixel drawn exactly when its sample lies inside
// the source, with that sample); then the public operations on the cases where, unclipped, the
// services crashed, read outside the source, or let extents wrap. These run on every build.
#include "gdi/GdiTestSupport.h"
#include "gdi/StretchGeometry.h"

#include <climits>
#include <cstdint>
#include <map>
#include <random>

using namespace gditest;
using DibNS::AxisLimits;
using DibNS::AxisPiece;
using DibNS::AxisSpan;
using DibNS::CDibDrawAction;
using DibNS::StretchPieces;
using DibNS::StretchSample;

namespace {

constexpr uint32_t kSentinel = 0x00ABCDEF;  // alpha 0: a colour-keyed copy may clear alpha where it draws
constexpr COLORREF kNoKey = RGB(0x12, 0x34, 0x56);

// Destination pixel -> source pixel, for the destination pixels inside the limits.
using PixelMap = std::map<int64_t, int64_t>;

int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

// What the whole transfer would draw, straight from the rule: only the limits' pixels are visited.
PixelMap Expected(AxisSpan dst, AxisSpan src, const AxisLimits& limits, bool horizontal) {
    PixelMap map;
    const int64_t D = Abs(dst.extent), S = Abs(src.extent);
    if (D == 0 || S == 0) return map;
    const bool positive = dst.extent > 0 && src.extent > 0;
    for (int64_t p = limits.dstLo; p < limits.dstHi; ++p) {
        const int64_t d = dst.extent > 0 ? p - dst.origin : dst.origin - p;
        if (d < 0 || d >= D) continue;
        const int64_t s = StretchSample(S, D, d, horizontal, positive);
        const int64_t pixel = src.extent > 0 ? src.origin + s : src.origin - s;
        if (pixel >= 0 && pixel < limits.srcSize) map[p] = pixel;
    }
    return map;
}

// What the pieces draw, each stretched on its own by the same rule; every piece must lie inside the
// limits and no two may overlap.
PixelMap Drawn(const std::vector<AxisPiece>& pieces, const AxisLimits& limits, bool horizontal) {
    PixelMap map;
    for (const AxisPiece& piece : pieces) {
        const int64_t D = Abs(piece.dstExtent), S = Abs(piece.srcExtent);
        EXPECT_GT(D, 0);
        EXPECT_GT(S, 0);
        const bool positive = piece.dstExtent > 0 && piece.srcExtent > 0;
        for (int64_t d = 0; d < D; ++d) {
            const int64_t p = piece.dstExtent > 0 ? piece.dst + d : piece.dst - d;
            const int64_t s = StretchSample(S, D, d, horizontal, positive);
            const int64_t pixel = piece.srcExtent > 0 ? piece.src + s : piece.src - s;
            EXPECT_TRUE(p >= limits.dstLo && p < limits.dstHi) << "destination pixel " << p << " outside";
            EXPECT_TRUE(pixel >= 0 && pixel < limits.srcSize) << "source pixel " << pixel << " outside";
            EXPECT_TRUE(map.emplace(p, pixel).second) << "pixel " << p << " drawn twice";
        }
    }
    return map;
}

void ExpectSameAsWhole(AxisSpan dst, AxisSpan src, const AxisLimits& limits, bool horizontal) {
    SCOPED_TRACE(::testing::Message() << (horizontal ? "x" : "y") << ": dst " << dst.origin << "/" << dst.extent
                                      << " src " << src.origin << "/" << src.extent << " in " << limits.srcSize
                                      << ", limits " << limits.dstLo << ".." << limits.dstHi);
    std::vector<AxisPiece> pieces;
    StretchPieces(dst, src, limits, horizontal, pieces);
    EXPECT_EQ(Drawn(pieces, limits, horizontal), Expected(dst, src, limits, horizontal));
}

// Every pixel of target: `expected(x, y)` where it returns a value, the sentinel elsewhere.
template <class F>
void ExpectPixels(const CDibBitmap& target, F expected) {
    SIZE size{};
    ASSERT_TRUE(target.GetBitmapSize(size));
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) ASSERT_EQ(Pixel(target, x, y), expected(x, y)) << "pixel " << x << "," << y;
}

}  // namespace

TEST(StretchClipping, MatchesTheWholeTransferOnTheRulesExamples) {
    // The rule's shapes: enlarging, reducing, a single column, mirrored, the source or the destination
    // partly outside; and extents that do not fit 32 bits.
    struct Case {
        AxisSpan dst, src;
        AxisLimits limits;
    };
    const Case cases[] = {
        {{0, 7}, {-1, 3}, {3, 0, 7}},                       // 3 -> 7, one source pixel outside on the left
        {{0, 7}, {1, 3}, {3, 0, 7}},                        // ... and on the right
        {{-2, 7}, {0, 3}, {3, 0, 4}},                       // the destination starts outside
        {{0, 3}, {-4, 8}, {6, 0, 3}},                       // 8 -> 3 reducing from outside
        {{0, 1}, {30, 5}, {32, 0, 1}},                      // one column from five, the last two outside
        {{7, -7}, {0, 3}, {3, 0, 8}},                       // mirrored destination
        {{0, 3}, {6, -7}, {5, 0, 3}},                       // mirrored source reaching past the bitmap
        {{0, 29}, {-3, 13}, {9, 0, 29}},                    // 13 -> 29
        {{4, -2147483652LL}, {0, 8}, {8, 0, 8}},            // {0, 4, 8, INT_MIN}: an extent past 32 bits
        {{-500000, 1000000}, {0, 4}, {4, 0, 8}},            // a destination of a million pixels
        {{-1073741824, 1073741837}, {14, 3}, {23, 0, 24}},  // Wine's scale overflows here unclipped
        {{0, 10}, {INT_MIN, 4294967295LL}, {12, 0, 10}},    // a source of 2^32 - 1 pixels
    };
    for (const Case& c : cases)
        for (bool horizontal : {true, false}) ExpectSameAsWhole(c.dst, c.src, c.limits, horizontal);
}

TEST(StretchClipping, MatchesTheWholeTransferOnSeededRandomGeometry) {
    std::mt19937 random(13);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int i = 0; i < 3000; ++i) {
        const int srcSize = in(1, 40), dstSize = in(1, 40);
        const int dExtent = in(1, 60) * (in(0, 4) == 0 ? -1 : 1), sExtent = in(1, 60) * (in(0, 4) == 0 ? -1 : 1);
        const AxisSpan dst{in(-30, 50), dExtent}, src{in(-30, 50), sExtent};
        ExpectSameAsWhole(dst, src, AxisLimits{srcSize, 0, dstSize}, in(0, 1) == 1);
        if (HasFailure()) return;
    }
}

TEST(StretchClipping, ATransferInsideBothLimitsGoesWholeAsOnePiece) {
    // Reductions whose last group ends before the source's last pixel included: cut at groups, each
    // of these became several calls of the services.
    const AxisSpan spans[][2] = {{{0, 10}, {0, 24}},   {{3, 150}, {12, 24}}, {{0, 7}, {2, 30}}, {{9, -10}, {0, 24}},
                                 {{0, 10}, {23, -24}}, {{0, 1}, {0, 5}},     {{0, 24}, {0, 24}}};
    for (const auto& span : spans)
        for (bool horizontal : {true, false}) {
            std::vector<AxisPiece> pieces;
            StretchPieces(span[0], span[1], AxisLimits{40, 0, 160}, horizontal, pieces);
            ASSERT_EQ(pieces.size(), 1u) << span[0].origin << "/" << span[0].extent << " " << span[1].origin;
            EXPECT_EQ(pieces[0].dst, span[0].origin);
            EXPECT_EQ(pieces[0].dstExtent, span[0].extent);
            EXPECT_EQ(pieces[0].src, span[1].origin);
            EXPECT_EQ(pieces[0].srcExtent, span[1].extent);
        }
}

TEST(StretchClipping, ZeroExtentsAndDisjointRectanglesGiveNoPiece) {
    const AxisSpan spans[][2] = {{{0, 0}, {0, 4}},  {{0, 4}, {0, 0}},  {{0, 4}, {10, 4}},
                                 {{20, 4}, {0, 4}}, {{0, 4}, {-8, 4}}, {{-8, 4}, {0, 4}}};
    for (const auto& span : spans) {
        std::vector<AxisPiece> pieces;
        StretchPieces(span[0], span[1], AxisLimits{8, 0, 8}, true, pieces);
        EXPECT_TRUE(pieces.empty()) << span[0].origin << "/" << span[0].extent << " " << span[1].origin;
    }
}

TEST(ClippedTransfers, ASingleColumnFromASourceReachingBelowTheBitmapDrawsOnlyInsideRows) {
    // A 15x32 skin, destination {0,0,1,8} from source {0,27,2,35}: rows 27..31 exist, 32..34 do not.
    // One column from two takes the first (the rule's last but one); 1:1 vertically.
    CDibBitmap skin = MakeNamed(15, 32);
    const RECT dest{0, 0, 1, 8}, src{0, 27, 2, 35};
    auto expected = [](int x, int y) { return x == 0 && y < 5 ? Named(0, 27 + y) : kSentinel; };
    {
        CDibBitmap target = Make(3, 10, kSentinel);
        EXPECT_TRUE(CDibDrawAction::StretchDrawTo(&target, &skin, dest, src));
        ExpectPixels(target, expected);
    }
    {
        CallerDC dc(3, 10, kSentinel);
        EXPECT_TRUE(CDibDrawAction::StretchDrawToDC(dc.dc(), &skin, dest, src));
        ExpectPixels(dc.bitmap(), expected);
    }
    {
        CallerDC dc(3, 10, kSentinel);
        EXPECT_TRUE(CDibDrawAction::TransparentDrawToDC(dc.dc(), &skin, &dest, &src, kNoKey));
        ExpectPixels(dc.bitmap(), expected);
    }
}

TEST(ClippedTransfers, ExtentsBeyondThirtyTwoBitsDoNotWrap) {
    CDibBitmap source = MakeNamed(8, 8);
    {
        // An inverted source of nearly 2^31 columns: a colour-keyed copy never mirrors, so nothing.
        CDibBitmap target = Make(12, 10, kSentinel);
        const RECT src{8, 0, INT_MIN + 1, 10};
        EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&target, &source, 9, 0, &src, kNoKey));
        ExpectPixels(target, [](int, int) { return kSentinel; });
    }
    {
        // 4x4 at (0, INT_MIN) from {0, INT_MIN, 4, 4}: rows 0..3 of the source land on rows 0..3.
        CDibBitmap small = MakeNamed(4, 4);
        CDibBitmap target = Make(6, 6, kSentinel);
        const RECT src{0, INT_MIN, 4, 4};
        EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&target, &small, 0, INT_MIN, &src, kNoKey));
        ExpectPixels(target, [](int x, int y) { return x < 4 && y < 4 ? Named(x, y) : kSentinel; });
    }
    {
        // {0, 4, 8, INT_MIN}: mirrored upwards from row 4 over 2^31 + 4 rows, so rows 0..4 show the
        // first source row and nothing below row 4 changes.
        CDibBitmap target = Make(8, 8, kSentinel);
        EXPECT_TRUE(CDibDrawAction::StretchDrawTo(&target, &source, RECT{0, 4, 8, INT_MIN}, RECT{0, 0, 8, 8}));
        ExpectPixels(target, [](int x, int y) { return y <= 4 ? Named(x, 0) : kSentinel; });
    }
}

TEST(ClippedTransfers, EmptySourcesDrawNothingAndHugeDestinationsKeepTheirScale) {
    CDibBitmap source = MakeNamed(4, 4);
    const RECT zeroWide{2, 0, 2, 4};
    {
        CDibBitmap target = Make(6, 6, kSentinel);
        const RECT dest{0, 0, 6, 6};
        EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&target, &source, &dest, &zeroWide, kNoKey));
        EXPECT_TRUE(CDibDrawAction::StretchDrawTo(&target, &source, dest, zeroWide));
        ExpectPixels(target, [](int, int) { return kSentinel; });
    }
    // A million pixels a side centred on an 8x8 target: every visible pixel samples source pixel (2, 2).
    const RECT huge{-500000, -500000, 500000, 500000}, whole{0, 0, 4, 4};
    {
        CDibBitmap target = Make(8, 8, kSentinel);
        EXPECT_TRUE(CDibDrawAction::StretchDrawTo(&target, &source, huge, whole));
        ExpectPixels(target, [](int, int) { return Named(2, 2); });
    }
    {
        CallerDC dc(8, 8, kSentinel);
        EXPECT_TRUE(CDibDrawAction::TransparentDrawToDC(dc.dc(), &source, &huge, &whole, kNoKey));
        ExpectPixels(dc.bitmap(), [](int, int) { return Named(2, 2); });
    }
}

TEST(ClippedTransfers, ASourcePartlyOutsideLeavesThePixelsItWouldReadThere) {
    // Unscaled: the destination moves with the clipped source. Scaled 1 -> 2: the destination pixels
    // whose sample lies outside stay as they were.
    CDibBitmap source = MakeNamed(4, 4);
    {
        CallerDC dc(6, 6, kSentinel);
        const RECT dest{0, 0, 4, 2};
        EXPECT_TRUE(CDibDrawAction::DrawRectToDC(dc.dc(), &source, &dest, -2, 3));
        ExpectPixels(dc.bitmap(), [](int x, int y) { return x >= 2 && x < 4 && y == 0 ? Named(x - 2, 3) : kSentinel; });
    }
    {
        CDibBitmap target = Make(6, 6, kSentinel);
        const RECT src{-1, 2, 2, 5};
        EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&target, &source, 1, 1, &src, kNoKey));
        ExpectPixels(target,
                     [](int x, int y) { return x >= 2 && x < 4 && y >= 1 && y < 3 ? Named(x - 2, y + 1) : kSentinel; });
    }
    {
        CDibBitmap target = Make(8, 4, kSentinel);
        EXPECT_TRUE(CDibDrawAction::StretchDrawTo(&target, &source, RECT{0, 0, 8, 2}, RECT{-2, 0, 2, 1}));
        ExpectPixels(target, [](int x, int y) { return x >= 4 && y < 2 ? Named((x - 4) / 2, 0) : kSentinel; });
    }
}

TEST(ClippedTransfers, DrawInvertTouchesOnlyTheTargetAndNothingForAnInvertedRectangle) {
    struct Case {
        RECT rect;
        RECT changed;  // the part of the 3x3 target that must invert
    };
    const Case cases[] = {
        {{0, 0, 22000, 22000}, {0, 0, 3, 3}},     {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 3, 3}},
        {{1, -5, 2, 22000}, {1, 0, 2, 3}},        {{2, 2, 1, 1}, {0, 0, 0, 0}},  // inverted
        {{INT_MAX, 0, INT_MIN, 3}, {0, 0, 0, 0}},                                // inverted, its width past 32 bits
        {{3, 0, 22000, 3}, {0, 0, 0, 0}},                                        // wholly right of the target
    };
    for (const Case& c : cases) {
        CDibBitmap target = Make(3, 3, kSentinel);
        CDibDrawAction::DrawInvert(&target, &c.rect, 0x00FFFFFF);
        ExpectPixels(target, [&](int x, int y) {
            const bool in = x >= c.changed.left && x < c.changed.right && y >= c.changed.top && y < c.changed.bottom;
            return in ? kSentinel ^ 0x00FFFFFFu : kSentinel;
        });
    }
}
