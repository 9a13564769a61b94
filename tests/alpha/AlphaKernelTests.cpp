// The alpha row kernels: the rounding identity, the reference against exact rational arithmetic, the
// premultiply round trip over every (colour, alpha) pair, and each SIMD variant byte for byte against the
// reference. Variants are called directly (those the CPU lacks are skipped), whatever DIB_SIMD says.
#include "alpha/AlphaKernels.h"
#include "support/KernelRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace DibNS;
using namespace DibNS::alpha;

namespace {

std::vector<const AlphaKernels*> RunnableVariants() {
    std::vector<const AlphaKernels*> out;
    const SimdLevel cpu = DetectCpuSimdLevel();
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSSE3, SimdLevel::AVX2}) {
        const AlphaKernels* k = AlphaKernelsForLevel(level);
        if (k && level <= cpu) out.push_back(k);
    }
    return out;
}

uint32_t Pixel(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Rows with runs of at most 20 pixels of one kind.
struct RowMaker : dibtest::RowMaker {
    explicit RowMaker(uint32_t seed) : dibtest::RowMaker(seed, 20) {}
};
using dibtest::GuardedRow;
using dibtest::kGuardByte;

enum class Kernel { Fill, Over, SetAlpha, Premultiply, Unpremultiply, CoverOver };
const char* const kKernelNames[] = {"fill", "over", "setAlpha", "premultiply", "unpremultiply", "coverOver"};

void RunKernel(const AlphaKernels& k, Kernel which, uint8_t* dst, const uint8_t* cover, size_t n, uint32_t argb) {
    switch (which) {
        case Kernel::Fill: k.fillRow(dst, n, argb); break;
        case Kernel::Over: k.overRow(dst, n, argb); break;
        case Kernel::SetAlpha: k.setAlphaRow(dst, n, argb >> 24); break;
        case Kernel::Premultiply: k.premultiplyRow(dst, n); break;
        case Kernel::Unpremultiply: k.unpremultiplyRow(dst, n); break;
        case Kernel::CoverOver: k.coverOverRow(dst, cover, n, argb); break;
    }
}

}  // namespace

TEST(AlphaRounding, RoundDiv255IsTheRoundedQuotientOverItsRange) {
    for (unsigned t = 0; t <= 255 * 255; ++t) ASSERT_EQ(RoundDiv255(t), (t + 127) / 255) << t;
}

// Over, for every (source alpha, target alpha) pair and a spread of colour pairs: the alpha written is the
// exactly rounded sa + da * (255 - sa) / 255, and each colour byte lies within one half (rounding) of the
// exact straight-alpha composite (s * sa + d * da * (255 - sa) / 255) / out, computed from the alpha that
// was actually written.
TEST(AlphaRounding, OverIsTheStraightAlphaCompositeRounded) {
    std::vector<uint8_t> row(256 * 4);
    const unsigned colours[][2] = {{0, 255}, {255, 0}, {10, 10}, {200, 50}, {1, 254}, {128, 127}};
    for (unsigned sa = 0; sa < 256; ++sa) {
        for (const auto& sd : colours) {
            const unsigned s = sd[0], d = sd[1];
            for (unsigned da = 0; da < 256; ++da) {
                uint8_t* p = &row[4 * da];
                p[0] = p[1] = p[2] = static_cast<uint8_t>(d);
                p[3] = static_cast<uint8_t>(da);
            }
            kScalarAlphaKernels.overRow(row.data(), 256, sa << 24 | s << 16 | s << 8 | s);
            for (unsigned da = 0; da < 256; ++da) {
                const uint8_t* p = &row[4 * da];
                const double exactAlpha = sa + da * (255.0 - sa) / 255.0;
                if (sa == 0 && da == 0) {
                    ASSERT_EQ(Pixel(p), d * 0x010101u) << "a transparent colour on a transparent pixel changes nothing";
                    continue;
                }
                ASSERT_LE(std::fabs(p[3] - exactAlpha), 0.5) << "sa " << sa << " da " << da;
                const double db = p[3] - sa;  // the weight the target kept, as rounded
                const double exact = (s * sa + d * db) / p[3];
                ASSERT_LE(std::fabs(p[0] - exact), 0.5 + 1e-9)
                    << "s " << s << " sa " << sa << " d " << d << " da " << da;
                ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
            }
        }
    }
}

TEST(AlphaRounding, OverKeepsOpaqueTargetsOpaqueAndPaintsTransparentOnesWithTheColour) {
    for (unsigned sa = 1; sa < 256; ++sa) {
        uint8_t opaque[4] = {0x10, 0x80, 0xF0, 0xFF}, clear[4] = {0x10, 0x80, 0xF0, 0x00};
        const uint32_t argb = sa << 24 | 0x00336699u;
        kScalarAlphaKernels.overRow(opaque, 1, argb);
        kScalarAlphaKernels.overRow(clear, 1, argb);
        EXPECT_EQ(opaque[3], 255);
        const unsigned want[3] = {(0x99 * sa + 0x10 * (255 - sa) + 127) / 255,
                                  (0x66 * sa + 0x80 * (255 - sa) + 127) / 255,
                                  (0x33 * sa + 0xF0 * (255 - sa) + 127) / 255};
        for (int c = 0; c < 3; ++c) EXPECT_EQ(opaque[c], want[c]) << "sa " << sa;
        EXPECT_EQ(Pixel(clear), argb) << "sa " << sa;
    }
}

// Premultiply then Unpremultiply over all 256 x 256 (colour, alpha) pairs: identity at alpha 255, within
// 255 / (2a) + 1/2 elsewhere, 0 at alpha 0; Premultiply itself is the rounded product.
TEST(AlphaRounding, PremultiplyRoundTripOverEveryColourAndAlpha) {
    std::vector<uint8_t> row(256 * 256 * 4);
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned c = 0; c < 256; ++c) {
            uint8_t* p = &row[4 * (a * 256 + c)];
            p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(255 - c), p[2] = static_cast<uint8_t>(c ^ 0x55);
            p[3] = static_cast<uint8_t>(a);
        }
    for (const AlphaKernels* k : RunnableVariants()) {
        std::vector<uint8_t> pre = row;
        k->premultiplyRow(pre.data(), 256 * 256);
        std::vector<uint8_t> back = pre;
        k->unpremultiplyRow(back.data(), 256 * 256);
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c) {
                const size_t at = 4 * (a * 256 + c);
                for (int ch = 0; ch < 3; ++ch) {
                    const unsigned v = row[at + ch];
                    ASSERT_EQ(pre[at + ch], (v * a + 127) / 255) << k->name;
                    if (a == 0) {
                        ASSERT_EQ(back[at + ch], 0) << k->name;
                    } else if (a == 255) {
                        ASSERT_EQ(back[at + ch], v) << k->name << " colour " << v;
                    } else {
                        ASSERT_LE(std::fabs(double(back[at + ch]) - v), 255.0 / (2 * a) + 0.5)
                            << k->name << " colour " << v << " alpha " << a;
                    }
                }
                ASSERT_EQ(pre[at + 3], a);
                ASSERT_EQ(back[at + 3], a);
            }
    }
}

// Text coverage: the colour's alpha scaled by the largest colour byte of the coverage pixel, then Over.
TEST(AlphaRounding, CoverageScalesTheColoursAlphaThenComposites) {
    for (unsigned m = 0; m < 256; m += 5) {
        for (unsigned sa : {255u, 128u, 1u}) {
            const uint8_t cover[4] = {static_cast<uint8_t>(m / 2), static_cast<uint8_t>(m), static_cast<uint8_t>(m / 3),
                                      0};
            uint8_t got[4] = {0x20, 0x40, 0x60, 0x90}, want[4] = {0x20, 0x40, 0x60, 0x90};
            const uint32_t argb = sa << 24 | 0x00C08040u;
            kScalarAlphaKernels.coverOverRow(got, cover, 1, argb);
            kScalarAlphaKernels.overRow(want, 1, ((sa * m + 127) / 255) << 24 | 0x00C08040u);
            ASSERT_EQ(Pixel(got), Pixel(want)) << "m " << m << " sa " << sa;
        }
    }
}

// Over through every variant for every (colour alpha, target alpha, target byte) triple and a spread of
// colour bytes, against the reference: rows in which each vector block mixes target alphas, so the exact
// division by the new alpha is taken for every divisor.
TEST(AlphaKernelVariants, OverOfEveryAlphaPairMatchesTheReference) {
    std::vector<uint8_t> base(256 * 256 * 4);
    for (unsigned da = 0; da < 256; ++da)
        for (unsigned d = 0; d < 256; ++d) {
            uint8_t* p = &base[4 * (d * 256 + da)];
            p[0] = static_cast<uint8_t>(d), p[1] = static_cast<uint8_t>(255 - d), p[2] = static_cast<uint8_t>(d ^ 0x96);
            p[3] = static_cast<uint8_t>(da);
        }
    const std::vector<const AlphaKernels*> variants = RunnableVariants();
    for (unsigned sa = 1; sa < 255; ++sa)
        for (unsigned s : {0u, 77u, 128u, 255u}) {
            const uint32_t argb = sa << 24 | s << 16 | (255 - s) << 8 | (s ^ 0x3C);
            std::vector<uint8_t> want = base;
            kScalarAlphaKernels.overRow(want.data(), 256 * 256, argb);
            for (size_t v = 1; v < variants.size(); ++v) {
                std::vector<uint8_t> got = base;
                variants[v]->overRow(got.data(), 256 * 256, argb);
                ASSERT_EQ(0, memcmp(want.data(), got.data(), got.size()))
                    << variants[v]->name << " sa " << sa << " s " << s;
            }
        }
}

// Each SIMD variant against the reference: every width from 1 to three vectors plus three and some long
// rows, starts at every byte offset within a vector, colours of alpha 0, 255 and between, guard bytes.
TEST(AlphaKernelVariants, MatchTheReferenceByteForByte) {
    std::vector<const AlphaKernels*> variants = RunnableVariants();
    variants.erase(variants.begin());
    if (variants.empty()) GTEST_SKIP() << "no SIMD variant runs on this CPU";
    std::vector<size_t> widths;
    for (size_t w = 1; w <= 27; ++w) widths.push_back(w);
    for (size_t w : {61, 64, 255, 256, 1000}) widths.push_back(w);
    uint32_t seed = 1;
    for (const AlphaKernels* k : variants)
        for (int which = 0; which < 6; ++which)
            for (size_t width : widths)
                for (size_t misalign = 0; misalign < 32; misalign += (width <= 27 ? 1 : 7)) {
                    ++seed;
                    RowMaker maker(seed);
                    GuardedRow cover(width, (misalign * 5 + width) % 32), want(width, misalign), got(width, misalign);
                    maker.Fill(cover.Row(), width);
                    maker.Fill(want.Row(), width);
                    memcpy(got.Row(), want.Row(), width * 4);
                    const uint32_t alphas[] = {0, 255, static_cast<uint32_t>(maker.rng() % 256u)};
                    const uint32_t argb = alphas[seed % 3] << 24 | static_cast<uint32_t>(maker.rng() & 0x00FFFFFFu);
                    RunKernel(kScalarAlphaKernels, static_cast<Kernel>(which), want.Row(), cover.Row(), width, argb);
                    RunKernel(*k, static_cast<Kernel>(which), got.Row(), cover.Row(), width, argb);
                    const std::string where = std::string(k->name) + " " + kKernelNames[which] + " width " +
                                              std::to_string(width) + " misalign " + std::to_string(misalign) +
                                              " seed " + std::to_string(seed);
                    ASSERT_EQ(0, memcmp(want.Row(), got.Row(), width * 4)) << where;
                    ASSERT_TRUE(got.GuardsIntact()) << where;
                }
}
