// Smooth and nearest resampling: fixtures worked out by hand, an independent model of the documented
// arithmetic (exact integer rationals, written apart from the library's tap tables), every kernel set
// byte for byte against the reference, clipping, and the refusals.
#include "scale/Resample.h"
#include "scale/ScaleKernels.h"
#include "support/Bitmaps.h"
#include "KernelSets.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace DibNS;
using dibtest::PixelAt;
using dibtest::SetPixelAt;

namespace {

uint32_t Bgra(unsigned b, unsigned g, unsigned r, unsigned a) { return b | g << 8 | r << 16 | a << 24; }

CDibBitmap Row(const std::vector<uint32_t>& pixels) {
    CDibBitmap b;
    EXPECT_TRUE(b.Create(static_cast<int>(pixels.size()), 1));
    for (size_t i = 0; i < pixels.size(); ++i) SetPixelAt(b, static_cast<int>(i), 0, pixels[i]);
    return b;
}

std::vector<uint32_t> RowOf(const CDibBitmap& b, int y = 0) {
    SIZE size{};
    b.GetBitmapSize(size);
    std::vector<uint32_t> out;
    for (int x = 0; x < size.cx; ++x) out.push_back(PixelAt(b, x, y));
    return out;
}

std::vector<uint32_t> Scaled(const std::vector<uint32_t>& src, int width,
                             CDibDrawAction::Sampling s = CDibDrawAction::Sampling::Smooth) {
    CDibBitmap from = Row(src), to;
    EXPECT_TRUE(to.Create(width, 1));
    EXPECT_TRUE(
        CDibDrawAction::ScaleDrawTo(&to, &from, RECT{0, 0, width, 1}, RECT{0, 0, static_cast<LONG>(src.size()), 1}, s));
    return RowOf(to);
}

uint32_t Gray(unsigned v) { return Bgra(v, v, v, 255); }

TEST(ScaleFixtures, WorkedByHand) {
    // Enlarging 2 -> 4: centres at u = -1/4, 1/4, 3/4, 5/4; 255 / 4 = 63.75 and 3 * 255 / 4 = 191.25.
    EXPECT_EQ(Scaled({Gray(0), Gray(255)}, 4), (std::vector<uint32_t>{Gray(0), Gray(64), Gray(191), Gray(255)}));
    // Shrinking 4 -> 2: pairs averaged, 127.5 rounds half up.
    EXPECT_EQ(Scaled({Gray(0), Gray(255), Gray(100), Gray(50)}, 2), (std::vector<uint32_t>{Gray(128), Gray(75)}));
    // Shrinking 3 -> 2: weights 2/3 and 1/3 (10923 and 5461 of 16384): 85 exactly, then 1/3 + 2/3.
    EXPECT_EQ(Scaled({Gray(0), Gray(255), Gray(90)}, 2), (std::vector<uint32_t>{Gray(85), Gray(145)}));
    // A transparent neighbour, white or black, lends no colour: only the alpha fades.
    const uint32_t red = Bgra(0, 0, 255, 255);
    for (uint32_t clear : {Bgra(0, 0, 0, 0), Bgra(255, 255, 255, 0)})
        EXPECT_EQ(Scaled({red, clear}, 4),
                  (std::vector<uint32_t>{red, Bgra(0, 0, 255, 191), Bgra(0, 0, 255, 64), Bgra(0, 0, 0, 0)}));
    // Nearest: the pixel under each centre, bytes exact.
    const uint32_t odd = Bgra(1, 2, 3, 4);
    EXPECT_EQ(Scaled({odd, red}, 4, CDibDrawAction::Sampling::Nearest), (std::vector<uint32_t>{odd, odd, red, red}));
    EXPECT_EQ(Scaled({odd, red, Gray(9)}, 2, CDibDrawAction::Sampling::Nearest), (std::vector<uint32_t>{odd, Gray(9)}));
}

TEST(ScaleFixtures, OwnSizeIsAnExactCopy) {
    CDibBitmap from, to;
    ASSERT_TRUE(from.Create(7, 5));
    ASSERT_TRUE(to.Create(7, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) SetPixelAt(from, x, y, dibtest::PatternPixel(x, y));
    ASSERT_TRUE(CDibDrawAction::ScaleDrawTo(&to, &from, RECT{0, 0, 7, 5}, RECT{0, 0, 7, 5}));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelAt(to, x, y), dibtest::PatternPixel(x, y));
}

// --- The independent model ---------------------------------------------------------------------------

// Weights of one destination pixel along one axis, as (source index, weight in 1/16384), from the
// documented rules: bilinear by the position of the centre, box by the running coverage.
std::vector<std::pair<int64_t, int64_t>> ModelWeights(int64_t i, int64_t Dn, int64_t Sn) {
    std::vector<std::pair<int64_t, int64_t>> w;
    if (Dn >= Sn) {
        // u * 2Dn = (2i + 1) Sn - Dn; the fraction rounded half up to 1/16384.
        const int64_t num = (2 * i + 1) * Sn - Dn, den = 2 * Dn;
        if (num <= 0) return {{0, 16384}};
        int64_t j = num / den;
        int64_t f = (2 * (num - j * den) * 16384 + den) / (2 * den);
        if (f == 16384) ++j, f = 0;
        if (j >= Sn - 1) return {{Sn - 1, 16384}};
        w.push_back({j, 16384 - f});
        if (f) w.push_back({j + 1, f});
        return w;
    }
    // Running coverage C(t) of [i Sn / Dn, t / Dn) in 1/16384 of the pixel, rounded half up.
    auto C = [&](int64_t t) {
        const int64_t c = std::min(std::max(t - i * Sn, int64_t(0)), Sn);
        return (2 * c * 16384 + Sn) / (2 * Sn);
    };
    for (int64_t j = 0; j < Sn; ++j) {
        const int64_t weight = C((j + 1) * Dn) - C(j * Dn);
        if (weight) w.push_back({j, weight});
    }
    return w;
}

// The whole smooth pipeline for one pixel of a destination of Dw x Dh from a source region (caller
// coordinates, pixels given by get(x, y)).
template <class Get>
uint32_t ModelPixel(int64_t dx, int64_t dy, int64_t Dw, int64_t Dh, int64_t Sw, int64_t Sh, Get get) {
    int64_t v[4] = {};
    const auto wy = ModelWeights(dy, Dh, Sh), wx = ModelWeights(dx, Dw, Sw);
    int64_t acc[4] = {8192, 8192, 8192, 8192};
    for (const auto& [sy, wyk] : wy) {
        int64_t h[4] = {8192, 8192, 8192, 8192};
        for (const auto& [sx, wxk] : wx) {
            const uint32_t p = get(sx, sy);
            const int64_t a = p >> 24;
            for (int c = 0; c < 3; ++c) h[c] += wxk * ((((p >> (8 * c)) & 255) * a * 16449) >> 16);
            h[3] += wxk * a * 64;
        }
        for (int c = 0; c < 4; ++c) acc[c] += wyk * (h[c] >> 14);
    }
    for (int c = 0; c < 4; ++c) v[c] = acc[c] >> 14;
    uint32_t out = static_cast<uint32_t>((v[3] + 32) >> 6) << 24;
    for (int c = 0; c < 3; ++c) {
        // Round half up of v * 255 / A, compared as exact rationals.
        int64_t q = 0;
        if (v[3]) {
            while ((q + 1) * 2 * v[3] <= 510 * v[c] + v[3]) ++q;
        }
        out |= static_cast<uint32_t>(std::min<int64_t>(q, 255)) << (8 * c);
    }
    return out;
}

uint32_t RandomPixel(std::mt19937& rng) {
    const uint32_t r = rng();
    switch (r % 4) {
        case 0: return r | 0xFF000000u;  // opaque
        case 1: return r & 0x00FFFFFFu;  // transparent, with colour
        default: return r;
    }
}

TEST(ScaleModel, EverySizeAgreesWithTheModel) {
    std::mt19937 rng(24);
    for (int round = 0; round < 60; ++round) {
        const int sw = 1 + rng() % 9, sh = 1 + rng() % 9, dw = 1 + rng() % 23, dh = 1 + rng() % 23;
        CDibBitmap from, to;
        ASSERT_TRUE(from.Create(sw + 2, sh + 2));
        ASSERT_TRUE(to.Create(dw, dh));
        for (int y = 0; y < sh + 2; ++y)
            for (int x = 0; x < sw + 2; ++x) SetPixelAt(from, x, y, RandomPixel(rng));
        ASSERT_TRUE(CDibDrawAction::ScaleDrawTo(&to, &from, RECT{0, 0, dw, dh}, RECT{1, 1, sw + 1, sh + 1}));
        if (dw == sw && dh == sh) continue;  // an exact copy (above)
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                ASSERT_EQ(PixelAt(to, x, y), ModelPixel(x, y, dw, dh, sw, sh,
                                                        [&](int64_t sx, int64_t sy) {
                                                            return PixelAt(from, static_cast<int>(sx) + 1,
                                                                           static_cast<int>(sy) + 1);
                                                        }))
                    << sw << "x" << sh << " -> " << dw << "x" << dh << " at " << x << "," << y;
    }
}

TEST(ScaleModel, ColumnStripsOfATallReduction) {
    // 2600 rows onto one: the filtered rows of all columns at once would exceed the working memory the
    // resampling allows itself, so it goes in strips of columns; the pixels are those of the model.
    const int sw = 700, sh = 2600;
    std::mt19937 rng(7);
    CDibBitmap from, to;
    ASSERT_TRUE(from.Create(sw, sh));
    ASSERT_TRUE(to.Create(sw, 1));
    std::vector<uint32_t> pixels(static_cast<size_t>(sw) * sh);
    for (uint32_t& p : pixels) p = RandomPixel(rng);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) SetPixelAt(from, x, y, pixels[static_cast<size_t>(y) * sw + x]);
    ASSERT_TRUE(CDibDrawAction::ScaleDrawTo(&to, &from, RECT{0, 0, sw, 1}, RECT{0, 0, sw, sh}));
    for (int x = 0; x < sw; ++x)
        ASSERT_EQ(PixelAt(to, x, 0),
                  ModelPixel(x, 0, sw, 1, sw, sh,
                             [&](int64_t sx, int64_t sy) {
                                 return pixels[static_cast<size_t>(sy) * sw + static_cast<size_t>(sx)];
                             }))
            << x;
}

// --- Kernel sets and clipping --------------------------------------------------------------------------

using scaletest::RunnableSets;

TEST(ScaleKernelSets, EverySetGivesTheReferenceBytes) {
    const auto sets = RunnableSets();
    std::mt19937 rng(2424);
    for (int round = 0; round < 160; ++round) {
        const int sw = 1 + rng() % 40, sh = 1 + rng() % 40;
        const int dw = 1 + rng() % 70, dh = 1 + rng() % 70;
        // Pixels one by one, or in blocks of one kind (opaque, transparent, mixed), so the kernels'
        // shortcuts for whole runs of opaque and of transparent pixels are taken and missed.
        std::vector<uint32_t> src(static_cast<size_t>(sw) * sh);
        const bool blocks = round % 2 == 1;
        std::vector<uint32_t> kinds(64);
        for (uint32_t& k : kinds) k = rng() % 3;
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                uint32_t p = RandomPixel(rng);
                if (blocks) {
                    const uint32_t kind = kinds[(y / 6 % 8) * 8 + x / 6 % 8];
                    p = kind == 0 ? p | 0xFF000000u : kind == 1 ? p & 0x00FFFFFFu : p;
                }
                src[static_cast<size_t>(y) * sw + x] = p;
            }
        const compose::ConstPixelBuffer from{reinterpret_cast<const uint8_t*>(src.data()), sw, sh};
        const Rect64 dest{-static_cast<int64_t>(rng() % 5), -static_cast<int64_t>(rng() % 5), dw, dh};
        const RECT srcRect{0, 0, sw, sh};
        std::vector<uint32_t> reference;
        for (const scale::ScaleKernels* k : sets) {
            std::vector<uint32_t> out(static_cast<size_t>(dw) * dh, 0x5A5A5A5Au);
            const compose::PixelBuffer to{reinterpret_cast<uint8_t*>(out.data()), dw, dh};
            ASSERT_TRUE(scale::ResampleBuffers(*k, to, from, dest, srcRect, Rect64{0, 0, dw, dh},
                                               CDibDrawAction::Sampling::Smooth));
            if (reference.empty()) reference = out;
            else ASSERT_EQ(out, reference) << k->name << " " << sw << "x" << sh << " -> " << dw << "x" << dh;
        }
    }
}

// The streaming vertical kernel against the plain one: two and four rows (enlarging and shrinking), rows
// of every length up to 21 pixels, aligned and unaligned targets (the streaming stores need 16 bytes).
TEST(ScaleKernelSets, StreamingVerticalGivesThePlainBytes) {
    std::mt19937 rng(2425);
    std::vector<uint16_t> rowData(4 * 4 * 32);
    for (size_t i = 0; i < rowData.size(); i += 4) {
        const uint32_t a = rng() % 4 == 0 ? 255 : rng() % 256;
        for (int c = 0; c < 3; ++c) rowData[i + c] = static_cast<uint16_t>(((rng() % 256) * a * 16449u) >> 16);
        rowData[i + 3] = static_cast<uint16_t>(a << 6);
    }
    const uint16_t* rows[4] = {&rowData[0], &rowData[128], &rowData[256], &rowData[384]};
    const int16_t two[2] = {12000, 4384}, four[4] = {3000, 5000, 6000, 2384};
    for (const scale::ScaleKernels* k : RunnableSets()) {
        if (!k->verticalRowStreaming) continue;
        for (size_t count : {2, 4})
            for (size_t n = 1; n <= 21; ++n)
                for (size_t shift = 0; shift < 16; shift += 4) {
                    alignas(16) uint8_t plain[4 * 32], streamed[4 * 32];
                    memset(plain, 0x5A, sizeof plain);
                    memset(streamed, 0x5A, sizeof streamed);
                    const int16_t* w = count == 2 ? two : four;
                    k->verticalRow(plain + shift, rows, w, count, n);
                    k->verticalRowStreaming(streamed + shift, rows, w, count, n);
                    ASSERT_EQ(0, memcmp(plain, streamed, sizeof plain)) << k->name << " " << count << " " << n;
                }
    }
}

// A result large enough for the streaming kernel (8 MiB or more) through the whole pipeline.
TEST(ScaleKernelSets, ALargeResultHasTheReferenceBytes) {
    std::mt19937 rng(2426);
    const int sw = 37, sh = 23, dw = 1500, dh = 1420;
    std::vector<uint32_t> src(static_cast<size_t>(sw) * sh);
    for (uint32_t& p : src) p = rng() % 3 == 0 ? RandomPixel(rng) | 0xFF000000u : RandomPixel(rng);
    const compose::ConstPixelBuffer from{reinterpret_cast<const uint8_t*>(src.data()), sw, sh};
    std::vector<uint32_t> reference;
    for (const scale::ScaleKernels* k : RunnableSets()) {
        std::vector<uint32_t> out(static_cast<size_t>(dw) * dh, 0x5A5A5A5Au);
        const compose::PixelBuffer to{reinterpret_cast<uint8_t*>(out.data()), dw, dh};
        ASSERT_TRUE(scale::ResampleBuffers(*k, to, from, Rect64{0, 0, dw, dh}, RECT{0, 0, sw, sh}, Rect64{0, 0, dw, dh},
                                           CDibDrawAction::Sampling::Smooth));
        if (reference.empty()) reference = out;
        else ASSERT_TRUE(out == reference) << k->name;
    }
}

// The unpremultiplying division of the SIMD sets at every alpha, with the colour at the edges of each
// rounding step.
TEST(ScaleKernelSets, UnpremultiplyAtEveryAlpha) {
    const auto sets = RunnableSets();
    std::vector<uint16_t> rowA, rowB;
    for (int A = 0; A <= 16320; ++A) {
        for (int v : {0, 1, A / 2, A / 2 + 1, A - 1, A, (A * 37) / 101}) {
            if (v < 0 || v > A) continue;
            rowA.insert(rowA.end(), {static_cast<uint16_t>(v), static_cast<uint16_t>(v / 3),
                                     static_cast<uint16_t>(A - v), static_cast<uint16_t>(A)});
        }
    }
    rowB.assign(rowA.size(), 0);
    const size_t n = rowA.size() / 4;
    const uint16_t* rows[2] = {rowA.data(), rowB.data()};
    const int16_t weights[2] = {16384, 0};
    std::vector<uint8_t> reference(n * 4), out(n * 4);
    scale::kScalarScaleKernels.verticalRow(reference.data(), rows, weights, 2, n);
    for (const scale::ScaleKernels* k : sets) {
        k->verticalRow(out.data(), rows, weights, 2, n);
        ASSERT_EQ(out, reference) << k->name;
        if (!k->verticalRowStreaming) continue;
        k->verticalRowStreaming(out.data(), rows, weights, 2, n);
        ASSERT_EQ(out, reference) << k->name << " streaming";
    }
}

// Every colour byte k at every alpha: v0 is the smallest colour value that rounds to k, so the pixel holds
// the last value before the step, the step itself and the one after. Catches a division that is off by
// one where the quotient is an integer or just below one.
TEST(ScaleKernelSets, UnpremultiplyAtEveryRoundingStep) {
    const auto sets = RunnableSets();
    const uint16_t* rows[2];
    const int16_t weights[2] = {16384, 0};
    std::vector<uint16_t> rowA, rowB;
    std::vector<uint8_t> reference, out;
    for (int A0 = 1; A0 <= 16320; A0 += 512) {
        rowA.clear();
        for (int A = A0; A < A0 + 512 && A <= 16320; ++A)
            for (int k = 1; k <= 255; ++k) {
                const int v0 = (A * (2 * k - 1) + 509) / 510;  // 510 v + A >= 2 k A from v0 on
                if (v0 > A) break;
                rowA.insert(rowA.end(), {static_cast<uint16_t>(v0 - 1), static_cast<uint16_t>(v0),
                                         static_cast<uint16_t>(v0 < A ? v0 + 1 : v0), static_cast<uint16_t>(A)});
            }
        rowB.assign(rowA.size(), 0);
        rows[0] = rowA.data();
        rows[1] = rowB.data();
        const size_t n = rowA.size() / 4;
        reference.assign(n * 4, 0);
        out.assign(n * 4, 0);
        scale::kScalarScaleKernels.verticalRow(reference.data(), rows, weights, 2, n);
        for (const scale::ScaleKernels* k : sets) {
            k->verticalRow(out.data(), rows, weights, 2, n);
            ASSERT_EQ(out, reference) << k->name << " alpha from " << A0;
            if (!k->verticalRowStreaming) continue;
            k->verticalRowStreaming(out.data(), rows, weights, 2, n);
            ASSERT_EQ(out, reference) << k->name << " streaming, alpha from " << A0;
        }
    }
}

TEST(ScaleClipping, SamplingIgnoresTheTargetEdges) {
    // A destination hanging over every edge gives, inside the target, the pixels of the same mapping
    // drawn whole into a larger target.
    CDibBitmap from, small, large;
    ASSERT_TRUE(from.Create(5, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) SetPixelAt(from, x, y, dibtest::PatternPixel(x, y, 3));
    ASSERT_TRUE(small.Create(10, 8));
    ASSERT_TRUE(large.Create(30, 30));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) SetPixelAt(small, x, y, 0x12345678u);
    for (auto sampling : {CDibDrawAction::Sampling::Smooth, CDibDrawAction::Sampling::Nearest}) {
        ASSERT_TRUE(CDibDrawAction::ScaleDrawTo(&small, &from, RECT{-6, -3, 7, 6}, RECT{0, 0, 5, 4}, sampling));
        ASSERT_TRUE(CDibDrawAction::ScaleDrawTo(&large, &from, RECT{4, 7, 17, 16}, RECT{0, 0, 5, 4}, sampling));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(PixelAt(small, x, y), x < 7 && y < 6 ? PixelAt(large, x + 10, y + 10) : 0x12345678u);
    }
}

TEST(ScaleClipping, ExtremeCoordinatesAreSafe) {
    CDibBitmap from, to;
    ASSERT_TRUE(from.Create(3, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) SetPixelAt(from, x, y, Gray(static_cast<unsigned>(40 * (x + 3 * y))));
    ASSERT_TRUE(to.Create(4, 4));
    // The middle of a 2^32-wide destination: the visible pixels map to the source's centre pixel.
    for (auto sampling : {CDibDrawAction::Sampling::Smooth, CDibDrawAction::Sampling::Nearest}) {
        ASSERT_TRUE(CDibDrawAction::ScaleDrawTo(&to, &from, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, RECT{0, 0, 3, 3},
                                                sampling));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(to, x, y), Gray(160));
        // Wholly outside: true, nothing written.
        SetPixelAt(to, 0, 0, 7);
        EXPECT_TRUE(
            CDibDrawAction::ScaleDrawTo(&to, &from, RECT{INT_MIN, 0, INT_MIN + 5, 4}, RECT{0, 0, 3, 3}, sampling));
        EXPECT_TRUE(CDibDrawAction::ScaleDrawTo(&to, &from, RECT{4, 0, INT_MAX, 4}, RECT{0, 0, 3, 3}, sampling));
        EXPECT_EQ(PixelAt(to, 0, 0), 7u);
    }
    // A shrink of a long source onto one pixel: every pixel counted.
    CDibBitmap wide;
    ASSERT_TRUE(wide.Create(1000, 1));
    for (int x = 0; x < 1000; ++x) SetPixelAt(wide, x, 0, Gray(x < 500 ? 0 : 255));
    ASSERT_TRUE(CDibDrawAction::ScaleDrawTo(&to, &wide, RECT{0, 0, 1, 1}, RECT{0, 0, 1000, 1}));
    EXPECT_EQ(PixelAt(to, 0, 0), Gray(128));
}

TEST(ScaleRefusals, RecordAReasonAndTouchNothing) {
    CDibBitmap from, to, empty;
    ASSERT_TRUE(from.Create(4, 4));
    ASSERT_TRUE(to.Create(4, 4));
    SetPixelAt(to, 1, 1, 0xABCDEF01u);
    const RECT all{0, 0, 4, 4};
    struct Case {
        CDibBitmap* target;
        const CDibBitmap* source;
        RECT dest, src;
    } cases[] = {
        {nullptr, &from, all, all},
        {&to, nullptr, all, all},
        {&to, &to, all, all},
        {&empty, &from, all, all},
        {&to, &empty, all, all},
        {&to, &from, RECT{2, 0, 2, 4}, all},
        {&to, &from, RECT{3, 0, 1, 4}, all},
        {&to, &from, all, RECT{0, 0, 0, 4}},
        {&to, &from, all, RECT{-1, 0, 3, 4}},
        {&to, &from, all, RECT{0, 0, 4, 5}},
    };
    for (const Case& c : cases) {
        ClearLastDibError();
        EXPECT_FALSE(CDibDrawAction::ScaleDrawTo(c.target, c.source, c.dest, c.src));
        EXPECT_EQ(GetLastDibError(), DibError::InvalidArgument);
        EXPECT_STRNE(GetLastDibErrorMessage(), "");
    }
    EXPECT_EQ(PixelAt(to, 1, 1), 0xABCDEF01u);
}

}  // namespace
