// StretchBlt's sampling: the index lists recorded from the platform, properties of the rule over
// many size pairs, mirroring and clipping against a per-pixel model, and the stretch modes.
#include "DrawSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>

using drawtest::Surface;

namespace {

constexpr uint32_t kSentinel = 0xDEADBEEF;

// Source pixel i along one axis holds i; returns what each destination pixel received.
std::vector<uint32_t> Stretch1D(bool horizontal, int s, int d, int mode = COLORONCOLOR) {
    Surface src(horizontal ? s : 1, horizontal ? 1 : s);
    for (int i = 0; i < s; ++i) (horizontal ? src.at(i, 0) : src.at(0, i)) = static_cast<uint32_t>(i);
    Surface dst(horizontal ? d : 1, horizontal ? 1 : d);
    dst.Fill(kSentinel);
    SetStretchBltMode(dst.dc(), mode);
    EXPECT_TRUE(
        StretchBlt(dst.dc(), 0, 0, dst.width(), dst.height(), src.dc(), 0, 0, src.width(), src.height(), SRCCOPY));
    return horizontal ? dst.Row(0) : dst.Column(0);
}

std::vector<uint32_t> List(const std::string& text) {
    std::vector<uint32_t> values;
    std::istringstream in(text);
    for (uint32_t v; in >> v;) values.push_back(v);
    return values;
}

// The sample of destination offset d along an axis of S source and D destination pixels.
int64_t ModelSample(int64_t d, int64_t S, int64_t D, bool horizontal, bool bothPositive) {
    if (D >= S) return ((2 * d + 1) * S - 1) / (2 * D);
    if (!horizontal) return (2 * d * S + D) / (2 * D);
    if (D == 1 && bothPositive) return S - 2;
    return (2 * (d + 1) * S + D) / (2 * D) - 1;
}

// Destination coordinate X -> source coordinate along one axis of a source `size` pixels long, for the
// destination rectangle (o, e) fed from the source rectangle (so, se); false when the pixel is outside the
// rectangle or has nothing inside the source to copy. Along a reducing axis a pixel any of whose group lies
// inside the source copies its sample clamped to the source's edge.
bool ModelMap(int64_t X, int64_t o, int64_t e, int64_t so, int64_t se, bool horizontal, int64_t size, int64_t& out) {
    const int64_t d = e > 0 ? X - o : o - X;
    const int64_t S = std::llabs(se), D = std::llabs(e);
    if (d < 0 || d >= D) return false;
    const int64_t s = ModelSample(d, S, D, horizontal, e > 0 && se > 0);
    out = se > 0 ? so + s : so - s;
    if (out >= 0 && out < size) return true;
    if (D >= S) return false;
    // The group's offsets lo .. hi, inclusive; one pixel wide and unmirrored: 0 .. max(S - 2, 1).
    int64_t lo = (2 * d * S + D) / (2 * D), hi = (2 * (d + 1) * S + D) / (2 * D) - 1;
    if (horizontal && D == 1 && e > 0 && se > 0) lo = 0, hi = std::max<int64_t>(S - 2, 1);
    const int64_t a = se > 0 ? so + lo : so - hi, b = se > 0 ? so + hi : so - lo;
    if (b < 0 || a >= size) return false;
    out = std::min(std::max<int64_t>(out, 0), size - 1);
    return true;
}

}  // namespace

TEST(SoftgdiStretchSampling, MatchesTheRecordedIndexLists) {
    struct Case {
        int s, d;
        const char* horizontal;
        const char* vertical;
    };
    const Case cases[] = {
        {3, 7, "0 0 1 1 1 2 2", "0 0 1 1 1 2 2"},
        {7, 3, "1 4 6", "0 2 5"},
        {2, 4, "0 0 1 1", "0 0 1 1"},
        {5, 2, "2 4", "0 3"},
        {1, 5, "0 0 0 0 0", "0 0 0 0 0"},
        {4, 2, "1 3", "0 2"},
        {2, 1, "0", "0"},
        {5, 1, "3", "0"},
        {9, 1, "7", "0"},
        {17, 5, "2 6 9 13 16", "0 3 7 10 14"},
        {5, 17, "0 0 0 1 1 1 1 2 2 2 3 3 3 3 4 4 4", "0 0 0 1 1 1 1 2 2 2 3 3 3 3 4 4 4"},
        {13, 29, "0 0 1 1 2 2 2 3 3 4 4 5 5 6 6 6 7 7 8 8 9 9 10 10 10 11 11 12 12",
         "0 0 1 1 2 2 2 3 3 4 4 5 5 6 6 6 7 7 8 8 9 9 10 10 10 11 11 12 12"},
        {29, 13, "1 3 6 8 10 12 15 17 19 21 24 26 28", "0 2 4 7 9 11 13 16 18 20 22 25 27"},
        {100, 3, "32 66 99", "0 33 67"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.s) + " -> " + std::to_string(c.d));
        EXPECT_EQ(Stretch1D(true, c.s, c.d), List(c.horizontal));
        EXPECT_EQ(Stretch1D(false, c.s, c.d), List(c.vertical));
    }
}

namespace {

// Enlarging: each destination pixel takes the source pixel under its centre, an exact tie going to
// the lower one. Reducing: the destination pixels split the source into contiguous groups whose
// boundaries are k*S/D rounded half up; vertically the first pixel of each group is taken,
// horizontally the last (and the next to last for a destination one pixel wide).
void ExpectSamplingRule(int s, int d) {
    SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(d));
    const std::vector<uint32_t> h = Stretch1D(true, s, d), v = Stretch1D(false, s, d);
    ASSERT_EQ(h.size(), static_cast<size_t>(d));
    for (int i = 0; i < d; ++i) {
        if (d >= s) {
            const int64_t centre2 = static_cast<int64_t>(2 * i + 1) * s;  // 2*D times the centre
            ASSERT_LT(2 * d * static_cast<int64_t>(h[i]), centre2);
            ASSERT_GE(2 * d * static_cast<int64_t>(h[i] + 1), centre2);
            ASSERT_EQ(h[i], v[i]);
            continue;
        }
        auto boundary = [&](int k) {  // first source pixel of group k
            return k == d ? s : static_cast<int>(v[k]);
        };
        ASSERT_LE(std::llabs(2LL * d * boundary(i) - 2LL * i * s), d) << "group " << i;
        const int size = boundary(i + 1) - boundary(i);
        ASSERT_TRUE(size == s / d || size == (s + d - 1) / d) << "group " << i << " has " << size;
        const int last = d == 1 ? s - 2 : boundary(i + 1) - 1;
        ASSERT_EQ(h[i], static_cast<uint32_t>(last)) << "group " << i;
    }
}

}  // namespace

TEST(SoftgdiStretchSampling, HoldsItsPropertiesOverManySizePairs) {
    for (int s = 1; s <= 40; ++s)
        for (int d = 1; d <= 40; ++d) ExpectSamplingRule(s, d);
}

TEST(SoftgdiStretchSampling, HoldsItsPropertiesWhereTheTablesNeedMoreThan32Bits) {
    // For the first four pairs 2S * d passes 2^32 along the row, where the tables are built by
    // stepping instead of by a reciprocal; the last four stay below it and take the reciprocal.
    const int pairs[][2] = {{70001, 40000}, {40000, 70001}, {65536, 65535}, {65535, 65536},
                            {33000, 32999}, {32768, 32767}, {100003, 7},    {7, 100003}};
    for (const auto& pair : pairs) ExpectSamplingRule(pair[0], pair[1]);
}

TEST(SoftgdiStretchSampling, IntegerFactorsRepeatAndOneToOneCopies) {
    for (int s = 1; s <= 12; ++s) {
        for (int k = 1; k <= 5; ++k) {
            const std::vector<uint32_t> h = Stretch1D(true, s, s * k), v = Stretch1D(false, s, s * k);
            for (int i = 0; i < s * k; ++i) {
                EXPECT_EQ(h[i], static_cast<uint32_t>(i / k));
                EXPECT_EQ(v[i], static_cast<uint32_t>(i / k));
            }
        }
    }
}

TEST(SoftgdiStretchGeometry, MirrorsByNegativeExtentsAnchoredAtTheOrigins) {
    struct Case {
        int dx, dw, sx, sw;
        const char* row;  // destination pixels 0..7, "." unchanged
    };
    const Case cases[] = {
        {7, -7, 0, 3, ". 2 2 1 1 1 0 0"},  {0, 3, 6, -7, "5 2 0 . . . . ."},
        {2, -3, 6, -7, "0 2 5 . . . . ."},  // both negative: no mirror, offsets from the far ends
        {3, 10, 2, 10, ". . . 2 3 4 5 6"},  // 1:1 with offsets simply adds them
        {-2, 7, 0, 3, "1 1 1 2 2 . . ."},   // destination partly outside keeps the scale
    };
    for (const Case& c : cases) {
        Surface src(12, 1);
        src.Number();
        Surface dst(8, 1);
        dst.Fill(kSentinel);
        SetStretchBltMode(dst.dc(), COLORONCOLOR);
        EXPECT_TRUE(StretchBlt(dst.dc(), c.dx, 0, c.dw, 1, src.dc(), c.sx, 0, c.sw, 1, SRCCOPY));
        EXPECT_EQ(drawtest::Describe(dst.Row(0), kSentinel), c.row)
            << c.dx << "," << c.dw << " <- " << c.sx << "," << c.sw;
    }
    // The vertical axis mirrors the same way.
    Surface src(1, 7);
    for (int y = 0; y < 7; ++y) src.at(0, y) = static_cast<uint32_t>(y);
    Surface dst(1, 3);
    SetStretchBltMode(dst.dc(), COLORONCOLOR);
    StretchBlt(dst.dc(), 0, 0, 1, 3, src.dc(), 0, 6, 1, -7, SRCCOPY);
    EXPECT_EQ(dst.Column(0), List("6 4 1"));
}

TEST(SoftgdiStretchGeometry, SourcePartlyOutsideLeavesThoseDestinationPixels) {
    Surface src(3, 1);
    src.Number();
    Surface dst(7, 1);
    dst.Fill(kSentinel);
    SetStretchBltMode(dst.dc(), COLORONCOLOR);
    EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, 7, 1, src.dc(), -1, 0, 5, 1, SRCCOPY));
    EXPECT_EQ(drawtest::Describe(dst.Row(0), kSentinel), ". 0 0 1 2 2 .");
    // Wholly outside: nothing drawn, and still a success.
    EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, 7, 1, src.dc(), 10, 0, 5, 1, SRCCOPY));
    EXPECT_EQ(drawtest::Describe(dst.Row(0), kSentinel), ". 0 0 1 2 2 .");
}

// A reduction from a source partly outside: a destination pixel is drawn when any pixel of its group
// lies inside, from the nearest edge pixel when its own sample is outside.
TEST(SoftgdiStretchGeometry, ReductionFromPartlyOutsideClampsToTheEdge) {
    struct Case {
        int dw, sx, sw;
        const char* row;     // horizontal: destination pixels 0..3 from a numbered 3-pixel source
        const char* column;  // the same geometry down a 3-pixel column
    };
    const Case cases[] = {
        {3, -4, 8, ". 0 2 .", ". 0 1 ."},  // vertically the first row of each group: -4, -1, 1
        {3, -1, 7, "0 2 . .", "0 1 . ."},
        {1, -1, 2, "0 . . .", "0 . . ."},  // one pixel wide: the group is 0 .. 1 even for two pixels
        {1, -4, 5, ". . . .", "0 . . ."},  // one pixel wide ignores the last source pixel
        {2, 1, 4, "2 . . .", "1 . . ."},   // running off the far end
        {3, 6, -8, ". 2 0 .", ". 2 1 ."},  // mirrored: groups counted from the source origin down
    };
    for (const Case& c : cases) {
        Surface src(3, 1);
        src.Number();
        Surface dst(4, 1);
        dst.Fill(kSentinel);
        SetStretchBltMode(dst.dc(), COLORONCOLOR);
        StretchBlt(dst.dc(), 0, 0, c.dw, 1, src.dc(), c.sx, 0, c.sw, 1, SRCCOPY);
        EXPECT_EQ(drawtest::Describe(dst.Row(0), kSentinel), c.row) << c.dw << " <- " << c.sx << "," << c.sw;
        Surface column(1, 3);
        for (int y = 0; y < 3; ++y) column.at(0, y) = static_cast<uint32_t>(y);
        Surface down(1, 4);
        down.Fill(kSentinel);
        SetStretchBltMode(down.dc(), COLORONCOLOR);
        StretchBlt(down.dc(), 0, 0, 1, c.dw, column.dc(), 0, c.sx, 1, c.sw, SRCCOPY);
        EXPECT_EQ(drawtest::Describe(down.Column(0), kSentinel), c.column) << c.dw << " <- " << c.sx << "," << c.sw;
    }
}

// Every destination pixel against a direct per-pixel model: inside the destination rectangle and the
// surface, it holds the source pixel the rule names if that lies inside the source; along a reducing
// axis, also when any pixel of its group lies inside, the sample clamped to the source's edge. Otherwise
// it is unchanged. Random geometry on both axes: mirrored, clipped at either surface, reduced or enlarged.
TEST(SoftgdiStretchGeometry, AgreesWithAPerPixelModelOnRandomGeometry) {
    std::mt19937 rng(20240607);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto extent = [&]() { return pick(1, 24) * (pick(0, 3) == 0 ? -1 : 1); };
    // Every third case doubles or halves one axis exactly, the shapes with kernels of their own;
    // the surfaces are wide enough for those kernels' vector loops.
    for (int seed = 0; seed < 900; ++seed) {
        Surface src(pick(1, 40), pick(1, 16), pick(0, 1) == 1);
        src.Number(0x10000);
        Surface dst(pick(1, 48), pick(1, 20), pick(0, 1) == 1);
        dst.Fill(kSentinel);
        const int dx = pick(-8, 24), dy = pick(-8, 24);
        int dw = extent(), dh = extent();
        const int sx = pick(-6, 20), sy = pick(-6, 20);
        int sw = extent(), sh = extent();
        if (seed % 3 == 1) dw = 2 * sw * (pick(0, 3) == 0 ? -1 : 1);
        if (seed % 3 == 2) sw = 2 * dw * (pick(0, 3) == 0 ? -1 : 1);
        SetStretchBltMode(dst.dc(), COLORONCOLOR);
        ASSERT_TRUE(StretchBlt(dst.dc(), dx, dy, dw, dh, src.dc(), sx, sy, sw, sh, SRCCOPY));
        for (int y = 0; y < dst.height(); ++y) {
            for (int x = 0; x < dst.width(); ++x) {
                int64_t fx = 0, fy = 0;
                uint32_t expected = kSentinel;
                if (ModelMap(x, dx, dw, sx, sw, true, src.width(), fx) &&
                    ModelMap(y, dy, dh, sy, sh, false, src.height(), fy))
                    expected = src.at(static_cast<int>(fx), static_cast<int>(fy));
                ASSERT_EQ(dst.at(x, y), expected)
                    << "case " << seed << ": dest " << dx << "," << dy << " " << dw << "x" << dh << " on "
                    << dst.width() << "x" << dst.height() << " <- src " << sx << "," << sy << " " << sw << "x" << sh
                    << " of " << src.width() << "x" << src.height() << ", pixel " << x << "," << y;
            }
        }
    }
}

// Rows wide enough for the row kernels' vector blocks (0.75 takes two-vector permutes, other ratios
// gathers or the doubling and halving kernels), on both storage orders of source and destination,
// mirrored along either axis, clipped at the destination's edges, read partly from outside the source,
// and with one surface as both source and destination: every pixel against the per-pixel model.
TEST(SoftgdiStretchGeometry, WideRowsAgreeWithThePerPixelModel) {
    struct Size {
        int sw, sh, dw, dh;
    };
    const Size sizes[] = {{96, 32, 72, 24},   {1000, 12, 750, 9}, {333, 21, 250, 16}, {90, 30, 60, 20},
                          {256, 8, 192, 6},   {77, 13, 100, 17},  {64, 9, 128, 18},   {160, 10, 80, 5},
                          {1440, 4, 1080, 3}, {41, 40, 31, 30}};
    struct Variant {
        bool mirrorX, mirrorY, clip, outside, srcTopDown, dstTopDown, same;
    };
    const Variant variants[] = {
        {false, false, false, false, false, false, false}, {false, false, false, false, true, true, false},
        {false, false, false, false, false, true, false},  {false, false, false, false, true, false, false},
        {true, false, false, false, false, false, false},  {false, true, false, false, false, false, false},
        {true, true, true, false, true, false, false},     {false, false, true, true, false, false, false},
        {true, false, false, true, false, true, false},    {false, false, false, false, false, false, true},
        {true, true, false, false, true, true, true},
    };
    for (const Size& z : sizes) {
        for (const Variant& v : variants) {
            const int slack = 6;
            const int width = std::max(z.sw, z.dw) + 2 * slack, height = std::max(z.sh, z.dh) + 2 * slack;
            Surface src(v.same ? width : z.sw, v.same ? height : z.sh, v.srcTopDown);
            Surface separate(v.same ? 1 : width, v.same ? 1 : height, v.dstTopDown);
            Surface& dst = v.same ? src : separate;
            for (int y = 0; y < src.height(); ++y)
                for (int x = 0; x < src.width(); ++x) src.at(x, y) = static_cast<uint32_t>(y) << 16 | (x + 1);
            if (!v.same) dst.Fill(kSentinel);
            std::vector<uint32_t> before;  // the source as it was, top row first
            for (int y = 0; y < src.height(); ++y)
                for (int x = 0; x < src.width(); ++x) before.push_back(src.at(x, y));
            const std::vector<uint32_t> target = dst.Pixels();
            // The clipped case starts left of and above the surface and ends past its far edges; the
            // outside case reads a few columns and rows before the source's first.
            // The source extents keep the size's ratio when the destination is widened.
            int dx = v.clip ? -3 : slack, dy = v.clip ? -2 : slack / 2;
            int dw = v.clip ? dst.width() + 5 : z.dw, dh = v.clip ? dst.height() + 3 : z.dh;
            const int sx = v.outside ? -4 : v.same ? slack / 2 : 0, sy = v.outside ? -3 : 0;
            const int sw = dw * z.sw / z.dw, sh = dh * z.sh / z.dh;
            if (v.mirrorX) dx += dw - 1, dw = -dw;
            if (v.mirrorY) dy += dh - 1, dh = -dh;
            SetStretchBltMode(dst.dc(), COLORONCOLOR);
            ASSERT_TRUE(StretchBlt(dst.dc(), dx, dy, dw, dh, src.dc(), sx, sy, sw, sh, SRCCOPY));
            const std::vector<uint32_t> got = dst.Pixels();
            for (int y = 0; y < dst.height(); ++y) {
                for (int x = 0; x < dst.width(); ++x) {
                    int64_t fx = 0, fy = 0;
                    uint32_t expected = target[static_cast<size_t>(y) * dst.width() + x];
                    if (ModelMap(x, dx, dw, sx, sw, true, src.width(), fx) &&
                        ModelMap(y, dy, dh, sy, sh, false, src.height(), fy))
                        expected = before[static_cast<size_t>(fy) * src.width() + static_cast<size_t>(fx)];
                    ASSERT_EQ(got[static_cast<size_t>(y) * dst.width() + x], expected)
                        << z.sw << "x" << z.sh << " -> " << z.dw << "x" << z.dh << " (dest " << dx << "," << dy << " "
                        << dw << "x" << dh << " <- src " << sx << "," << sy << " " << sw << "x" << sh
                        << (v.same ? ", one surface" : "") << (v.srcTopDown ? ", source top-down" : "")
                        << (v.dstTopDown ? ", target top-down" : "") << "), pixel " << x << "," << y;
                }
            }
        }
    }
}

// Reductions of sources larger than the caches (the rows walked in memory order from a bottom-up source): the
// same pixels as the model, onto both storage orders, mirrored, and at widths off a multiple of eight.
TEST(SoftgdiStretchGeometry, LargeReductionsAgreeWithThePerPixelModel) {
    struct Case {
        int sw, sh, dw, dh;
        bool mirrorX, dstTopDown;
    };
    const Case cases[] = {{3200, 2400, 2400, 1800, false, false},
                          {3200, 2400, 2400, 1800, true, true},
                          {3203, 2300, 2403, 1790, false, false}};
    for (const Case& c : cases) {
        Surface src(c.sw, c.sh);
        uint32_t* bits = src.Bits();
        for (size_t i = 0; i < static_cast<size_t>(c.sw) * c.sh; ++i) bits[i] = static_cast<uint32_t>(i * 2654435761u);
        Surface dst(c.dw, c.dh, c.dstTopDown);
        dst.Fill(kSentinel);
        const int dx = c.mirrorX ? c.dw - 1 : 0, dw = c.mirrorX ? -c.dw : c.dw;
        SetStretchBltMode(dst.dc(), COLORONCOLOR);
        ASSERT_TRUE(StretchBlt(dst.dc(), dx, 0, dw, c.dh, src.dc(), 0, 0, c.sw, c.sh, SRCCOPY));
        GdiFlush();
        std::vector<int64_t> xs(static_cast<size_t>(c.dw)), ys(static_cast<size_t>(c.dh));
        for (int x = 0; x < c.dw; ++x) ASSERT_TRUE(ModelMap(x, dx, dw, 0, c.sw, true, c.sw, xs[x]));
        for (int y = 0; y < c.dh; ++y) ASSERT_TRUE(ModelMap(y, 0, c.dh, 0, c.sh, false, c.sh, ys[y]));
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x)
                ASSERT_EQ(dst.at(x, y), src.at(static_cast<int>(xs[x]), static_cast<int>(ys[y])))
                    << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << (c.mirrorX ? " mirrored" : "")
                    << ", pixel " << x << "," << y;
    }
}

TEST(SoftgdiStretchModes, BlackOnWhiteAndsAndWhiteOnBlackOrsTheGroup) {
    const uint32_t pixels[4] = {0x80F0F0F0, 0x400F0F0F, 0xFF00FF00, 0x10FF0000};
    struct Case {
        int mode;
        uint32_t first, second;
    };
    const Case cases[] = {
        {BLACKONWHITE, 0x00000000, 0x10000000},
        {WHITEONBLACK, 0xC0FFFFFF, 0xFFFFFF00},
        {COLORONCOLOR, 0x400F0F0F, 0x10FF0000},
    };
    for (const Case& c : cases) {
        Surface src(4, 1);
        for (int x = 0; x < 4; ++x) src.at(x, 0) = pixels[x];
        Surface dst(2, 1);
        SetStretchBltMode(dst.dc(), c.mode);
        StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 1, SRCCOPY);
        EXPECT_EQ(dst.at(0, 0), c.first) << "mode " << c.mode;
        EXPECT_EQ(dst.at(1, 0), c.second) << "mode " << c.mode;
        // Enlarging repeats pixels in every mode.
        Surface wide(8, 1);
        SetStretchBltMode(wide.dc(), c.mode);
        StretchBlt(wide.dc(), 0, 0, 8, 1, src.dc(), 0, 0, 4, 1, SRCCOPY);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(wide.at(x, 0), pixels[x / 2]) << "mode " << c.mode;
    }
    // In two dimensions the whole block is combined.
    Surface src(4, 4);
    src.Fill(0xFFFFFFFF);
    src.at(1, 1) = 0x7FFFFFFE;
    src.at(2, 3) = 0xFFFEFFFF;
    Surface dst(2, 2);
    ASSERT_EQ(GetStretchBltMode(dst.dc()), BLACKONWHITE);  // the default
    StretchBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 4, 4, SRCCOPY);
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0x7FFFFFFE, 0xFFFFFFFF}));
    EXPECT_EQ(dst.Row(1), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFEFFFF}));
}

TEST(SoftgdiStretchModes, SetStretchBltModeReturnsThePreviousModeAndRefusesUnknownOnes) {
    Surface s(1, 1);
    EXPECT_EQ(SetStretchBltMode(s.dc(), COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(s.dc(), 0), 0);
    EXPECT_EQ(SetStretchBltMode(s.dc(), 5), 0);
    EXPECT_EQ(GetStretchBltMode(s.dc()), COLORONCOLOR);
    EXPECT_EQ(SetStretchBltMode(nullptr, COLORONCOLOR), 0);
}

// Small pieces drawn one after another, as a nine-grid draws them: pieces sharing their columns (with other
// pieces, a change of source, of clipping, of mode and a copy within one surface between them), unscaled
// copies, one-axis stretches both ways, mirrored and read partly from outside the source. Every call's
// pixels against the per-pixel model.
TEST(SoftgdiStretchGeometry, SequencesOfSmallPiecesAgreeWithThePerPixelModel) {
    Surface skin(48, 48), other(48, 20, true);
    for (int y = 0; y < skin.height(); ++y)
        for (int x = 0; x < skin.width(); ++x) skin.at(x, y) = static_cast<uint32_t>(y) << 16 | (x + 1);
    for (int y = 0; y < other.height(); ++y)
        for (int x = 0; x < other.width(); ++x) other.at(x, y) = 0x80000000u | static_cast<uint32_t>(y) << 16 | x;
    Surface wide(200, 40), narrow(150, 40, true), big(64, 30);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.at(x, y) = 0x40000000u | static_cast<uint32_t>(y) << 16 | x;
    struct Call {
        Surface* dst;
        Surface* src;
        int dx, dy, dw, dh, sx, sy, sw, sh;
        int mode;
    };
    const Call calls[] = {
        // A nine-grid's stretched pieces: top, left, centre, right, bottom.
        {&wide, &skin, 12, 0, 176, 12, 12, 0, 24, 12, COLORONCOLOR},
        {&wide, &skin, 0, 12, 12, 16, 0, 12, 12, 24, COLORONCOLOR},
        {&wide, &skin, 12, 12, 176, 16, 12, 12, 24, 24, COLORONCOLOR},
        {&wide, &skin, 188, 12, 12, 16, 36, 12, 12, 24, COLORONCOLOR},
        {&wide, &skin, 12, 28, 176, 12, 12, 36, 24, 12, COLORONCOLOR},
        // The same columns from another source of the same width, then clipped by a narrower target.
        {&wide, &other, 12, 3, 176, 30, 12, 2, 24, 9, COLORONCOLOR},
        {&narrow, &skin, 12, 0, 176, 12, 12, 0, 24, 12, COLORONCOLOR},
        {&narrow, &other, 12, 0, 176, 12, 12, 0, 24, 12, COLORONCOLOR},
        // The same columns after a combining mode, and after a copy within one surface.
        {&wide, &skin, 12, 0, 176, 12, 12, 0, 24, 12, BLACKONWHITE},
        {&wide, &skin, 12, 0, 176, 12, 12, 0, 24, 12, COLORONCOLOR},
        {&wide, &wide, 12, 20, 176, 12, 12, 0, 24, 12, COLORONCOLOR},
        {&wide, &skin, 12, 20, 176, 12, 12, 0, 24, 12, COLORONCOLOR},
        {&other, &other, 2, 12, 40, 8, 4, 0, 20, 8, COLORONCOLOR},
        {&other, &skin, 2, 12, 40, 8, 4, 0, 20, 8, COLORONCOLOR},
        // The same columns from a wider source, then from one they reach past.
        {&wide, &big, 5, 3, 60, 20, 0, 0, 60, 20, COLORONCOLOR},
        {&wide, &skin, 5, 3, 60, 20, 0, 0, 60, 20, COLORONCOLOR},
        // Unscaled, and stretched along one axis only, each way, mirrored along either or both axes.
        {&wide, &skin, 5, 3, 40, 30, 4, 9, 40, 30, COLORONCOLOR},
        {&wide, &skin, 5, 3, 40, 37, 4, 9, 40, 11, COLORONCOLOR},
        {&wide, &skin, 5, 3, 40, 7, 4, 9, 40, 33, COLORONCOLOR},
        {&wide, &skin, 5, 3, 97, 20, 4, 9, 33, 20, COLORONCOLOR},
        {&wide, &skin, 5, 3, 19, 20, 4, 9, 45, 20, COLORONCOLOR},
        {&wide, &skin, 44, 3, -40, 30, 4, 9, 40, 30, COLORONCOLOR},
        {&wide, &skin, 44, 32, -40, -30, 4, 9, 40, 30, COLORONCOLOR},
        {&wide, &skin, 5, 3, 40, 30, 43, 38, -40, -30, COLORONCOLOR},
        {&wide, &skin, 44, 3, -40, 25, 4, 9, 40, 13, COLORONCOLOR},
        {&wide, &skin, 5, 3, 97, -20, 4, 28, 33, 20, COLORONCOLOR},
        {&wide, &skin, 120, 10, -64, 20, 40, 3, -23, 20, COLORONCOLOR},
        // Unscaled and one-axis stretches reading partly outside the source, and clipped by the target.
        {&wide, &skin, 5, 3, 40, 30, -6, 30, 40, 30, COLORONCOLOR},
        {&wide, &skin, 5, 3, 60, 30, 20, -4, 60, 30, COLORONCOLOR},
        {&wide, &skin, 170, -5, 50, 25, 0, 0, 50, 11, COLORONCOLOR},
        {&wide, &skin, -9, 30, 30, 30, 3, 3, 12, 30, COLORONCOLOR},
    };
    int index = 0;
    for (const Call& c : calls) {
        SCOPED_TRACE("call " + std::to_string(index++));
        Surface& dst = *c.dst;
        Surface& src = *c.src;
        if (&dst != &src) dst.Fill(kSentinel);
        std::vector<uint32_t> before;  // the source as it was, top row first
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) before.push_back(src.at(x, y));
        const std::vector<uint32_t> target = dst.Pixels();
        SetStretchBltMode(dst.dc(), c.mode);
        ASSERT_TRUE(StretchBlt(dst.dc(), c.dx, c.dy, c.dw, c.dh, src.dc(), c.sx, c.sy, c.sw, c.sh, SRCCOPY));
        if (c.mode != COLORONCOLOR) continue;  // the combining modes have tests of their own
        const std::vector<uint32_t> got = dst.Pixels();
        for (int y = 0; y < dst.height(); ++y) {
            for (int x = 0; x < dst.width(); ++x) {
                int64_t fx = 0, fy = 0;
                uint32_t expected = target[static_cast<size_t>(y) * dst.width() + x];
                if (ModelMap(x, c.dx, c.dw, c.sx, c.sw, true, src.width(), fx) &&
                    ModelMap(y, c.dy, c.dh, c.sy, c.sh, false, src.height(), fy))
                    expected = before[static_cast<size_t>(fy) * src.width() + static_cast<size_t>(fx)];
                ASSERT_EQ(got[static_cast<size_t>(y) * dst.width() + x], expected) << "pixel " << x << "," << y;
            }
        }
    }
}
