// The row kernels: the integer identities they compute with, the reference against the per-term
// formulas for every input, and each SIMD variant byte for byte against the reference. Variants are
// called directly (those the CPU lacks are skipped), so these checks do not depend on DIB_SIMD.
#include "compose/Kernels.h"
#include "support/KernelRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace DibNS;
using namespace DibNS::compose;

namespace {

// The variants this CPU can run, the reference first.
std::vector<const ComposeKernels*> RunnableVariants() {
    std::vector<const ComposeKernels*> out;
    const SimdLevel cpu = DetectCpuSimdLevel();
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSSE3, SimdLevel::AVX2}) {
        const ComposeKernels* k = KernelsForLevel(level);
        if (k && level <= cpu) out.push_back(k);
    }
    return out;
}

std::vector<const ComposeKernels*> SimdVariants() {
    std::vector<const ComposeKernels*> all = RunnableVariants();
    all.erase(all.begin());
    return all;
}

using dibtest::GuardedRow;
using dibtest::kGuard;
using dibtest::kGuardByte;
using dibtest::RowMaker;

// Largest vector step of any variant, in pixels (AVX2: 8 per register).
constexpr size_t kVector = 8;

enum class Kernel { Alpha, Blend, Gray, GrayInPlace, Copy };

void RunKernel(const ComposeKernels& k, Kernel which, uint8_t* dst, const uint8_t* src, size_t n, unsigned opacity) {
    switch (which) {
        case Kernel::Alpha: k.alphaRow(dst, src, n); break;
        case Kernel::Blend: k.blendRow(dst, src, n, opacity); break;
        case Kernel::Gray: k.grayRow(dst, src, n); break;
        case Kernel::GrayInPlace: k.grayRow(dst, dst, n); break;
        case Kernel::Copy: k.copyRow(dst, src, n); break;
    }
}

}  // namespace

TEST(DivisionIdentities, HoldOverTheirWholeRange) {
    for (unsigned x = 0; x <= 255 * 255; ++x) ASSERT_EQ(Div255(x), x / 255) << x;
    for (unsigned f = 1; f <= 254; ++f)
        for (unsigned x = 0; x <= 255; ++x) ASSERT_EQ(ScaleBy255ths(x, f), x * f / 255) << x << " * " << f;
    for (unsigned f = 0; f <= 255; ++f)
        for (unsigned x = 0; x <= 255; ++x) ASSERT_EQ(MulDiv255(x, f), x * f / 255) << x << " * " << f;
    for (unsigned x = 0; x <= 3 * 255; ++x) ASSERT_EQ(Div3(x), x / 3) << x;
}

// Every (source byte, target byte, weight) triple through every variant, against the formula:
// each weighted term divided by 255 and truncated on its own.
TEST(KernelRounding, EveryTripleMatchesThePerTermFormula) {
    std::vector<uint8_t> src(256 * 256 * 4), dst(src.size());
    for (const ComposeKernels* k : RunnableVariants()) {
        for (unsigned w = 0; w <= 255; ++w) {
            for (Kernel which : {Kernel::Alpha, Kernel::Blend}) {
                for (unsigned s = 0; s < 256; ++s)
                    for (unsigned d = 0; d < 256; ++d) {
                        uint8_t* ps = &src[4 * (s * 256 + d)];
                        uint8_t* pd = &dst[4 * (s * 256 + d)];
                        // The three colour bytes carry s, 255 - s and s ^ 0x5A over d, 255 - d, d ^ 0xC3.
                        ps[0] = static_cast<uint8_t>(s), ps[1] = static_cast<uint8_t>(255 - s),
                        ps[2] = static_cast<uint8_t>(s ^ 0x5A);
                        pd[0] = static_cast<uint8_t>(d), pd[1] = static_cast<uint8_t>(255 - d),
                        pd[2] = static_cast<uint8_t>(d ^ 0xC3);
                        ps[3] = which == Kernel::Alpha ? static_cast<uint8_t>(w) : static_cast<uint8_t>(d);
                        pd[3] = static_cast<uint8_t>(s);
                    }
                RunKernel(*k, which, dst.data(), src.data(), 256 * 256, w);
                for (unsigned s = 0; s < 256; ++s)
                    for (unsigned d = 0; d < 256; ++d) {
                        const uint8_t* pd = &dst[4 * (s * 256 + d)];
                        const unsigned sv[3] = {s, 255 - s, s ^ 0x5A}, dv[3] = {d, 255 - d, d ^ 0xC3};
                        for (int c = 0; c < 3; ++c) {
                            const unsigned want = sv[c] * w / 255 + dv[c] * (255 - w) / 255;
                            if (pd[c] != want) {
                                FAIL() << k->name << (which == Kernel::Alpha ? " alpha" : " blend") << " s " << sv[c]
                                       << " d " << dv[c] << " weight " << w << ": " << int(pd[c]) << " not " << want;
                            }
                        }
                        ASSERT_EQ(pd[3], 255);
                    }
            }
        }
    }
}

TEST(KernelRounding, GrayOfEveryColourSum) {
    // Every (B, G, R) with B + G + R reaching each sum 0..765, through every variant.
    std::vector<uint8_t> src, dst;
    for (unsigned b = 0; b < 256; b += 1)
        for (unsigned g = 0; g < 256; g += 15)
            for (unsigned r : {0u, 1u, 2u, 128u, 254u, 255u}) {
                src.push_back(static_cast<uint8_t>(b));
                src.push_back(static_cast<uint8_t>(g));
                src.push_back(static_cast<uint8_t>(r));
                src.push_back(static_cast<uint8_t>(b ^ g));
            }
    for (unsigned sum = 0; sum <= 765; ++sum) {
        const unsigned b = sum > 510 ? sum - 510 : 0, g = sum - b > 255 ? 255 : sum - b, r = sum - b - g;
        src.insert(src.end(), {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0x7F});
    }
    const size_t n = src.size() / 4;
    for (const ComposeKernels* k : RunnableVariants()) {
        dst.assign(src.size(), 0xEE);
        k->grayRow(dst.data(), src.data(), n);
        for (size_t i = 0; i < n; ++i) {
            const unsigned gray = (src[4 * i] + src[4 * i + 1] + src[4 * i + 2]) / 3;
            ASSERT_EQ(dst[4 * i], gray) << k->name << " pixel " << i;
            ASSERT_EQ(dst[4 * i + 1], gray) << k->name << " pixel " << i;
            ASSERT_EQ(dst[4 * i + 2], gray) << k->name << " pixel " << i;
            ASSERT_EQ(dst[4 * i + 3], src[4 * i + 3]) << k->name << " pixel " << i;
        }
    }
}

// Each SIMD variant against the reference: every width from 1 to three vectors plus three (and a
// few long rows), source and target starts at every byte offset within a vector, guard bytes
// around both rows untouched.
TEST(KernelVariants, MatchTheReferenceByteForByte) {
    const std::vector<const ComposeKernels*> variants = SimdVariants();
    if (variants.empty()) GTEST_SKIP() << "no SIMD variant runs on this CPU";
    std::vector<size_t> widths;
    for (size_t w = 1; w <= 3 * kVector + 3; ++w) widths.push_back(w);
    for (size_t w : {61, 64, 255, 256, 257, 1000}) widths.push_back(w);

    uint32_t seed = 1;
    for (const ComposeKernels* k : variants) {
        for (Kernel which : {Kernel::Alpha, Kernel::Blend, Kernel::Gray, Kernel::GrayInPlace, Kernel::Copy}) {
            for (size_t width : widths) {
                for (size_t misalign = 0; misalign < 32; misalign += (width <= 3 * kVector + 3 ? 1 : 7)) {
                    ++seed;
                    RowMaker maker(seed);
                    const size_t srcMisalign = (misalign * 7 + width) % 32;
                    GuardedRow src(width, srcMisalign), want(width, misalign), got(width, misalign);
                    maker.Fill(src.Row(), width);
                    maker.Fill(want.Row(), width);
                    memcpy(got.Row(), want.Row(), width * 4);
                    if (which == Kernel::GrayInPlace)
                        memcpy(want.Row(), src.Row(), width * 4), memcpy(got.Row(), src.Row(), width * 4);
                    const unsigned opacity = seed % 5 == 0 ? (seed / 5) % 2 * 255 : maker.rng() % 256;
                    const std::vector<uint8_t> srcBefore = src.buffer;
                    RunKernel(kScalarKernels, which, want.Row(), src.Row(), width, opacity);
                    RunKernel(*k, which, got.Row(), src.Row(), width, opacity);
                    const std::string where = std::string(k->name) + " kernel " +
                                              std::to_string(static_cast<int>(which)) + " width " +
                                              std::to_string(width) + " offset " + std::to_string(misalign) +
                                              " opacity " + std::to_string(opacity) + " seed " + std::to_string(seed);
                    ASSERT_EQ(memcmp(got.Row(), want.Row(), width * 4), 0) << where;
                    ASSERT_TRUE(got.GuardsIntact()) << where;
                    ASSERT_TRUE(src.buffer == srcBefore) << where << ": the source changed";
                }
            }
        }
    }
}

TEST(KernelVariants, BlendAtEveryOpacity) {
    const std::vector<const ComposeKernels*> variants = SimdVariants();
    if (variants.empty()) GTEST_SKIP() << "no SIMD variant runs on this CPU";
    for (const ComposeKernels* k : variants)
        for (unsigned opacity = 0; opacity <= 255; ++opacity) {
            RowMaker maker(1000 + opacity);
            const size_t width = 3 * kVector + 3;
            GuardedRow src(width, 0), want(width, 3), got(width, 3);
            maker.Fill(src.Row(), width);
            maker.Fill(want.Row(), width);
            memcpy(got.Row(), want.Row(), width * 4);
            kScalarKernels.blendRow(want.Row(), src.Row(), width, opacity);
            k->blendRow(got.Row(), src.Row(), width, opacity);
            ASSERT_EQ(memcmp(got.Row(), want.Row(), width * 4), 0) << k->name << " opacity " << opacity;
            ASSERT_TRUE(got.GuardsIntact()) << k->name << " opacity " << opacity;
        }
}

#if defined(DIB_COMPOSE_HAVE_X86)
// The vector copy loops, which copyRow uses only for some rows, at every length up to several
// unrolled steps, every target alignment within a vector, and distances between the runs modulo 4096
// on both sides of each change of direction (64 and 2048 bytes for SSE2, 128 and 2048 for AVX2); the
// bytes around the target stay as they were.
TEST(CopyLoops, EveryLengthAlignmentAndDistance) {
    struct Loop {
        const char* name;
        CopyRowFn fn;
        SimdLevel level;
    };
    const Loop loops[] = {{"sse2", Sse2CopyLoop(), SimdLevel::SSE2}, {"avx2", Avx2CopyLoop(), SimdLevel::AVX2}};
    const int distances[] = {0, 1, 4, 12, 31, 32, 60, 63, 64, 65, 127, 128, 129, 2047, 2048, 2052, 4064, 4092, 4095};
    constexpr size_t kMaxPixels = 200;
    // The target sits in the second page-aligned 8 KiB of the buffer, the source in the first or the third.
    std::vector<uint8_t> buffer(5 * 8192);
    uint8_t* const page = buffer.data() + (4096 - reinterpret_cast<uintptr_t>(buffer.data()) % 4096) % 4096;
    RowMaker(77).Fill(buffer.data(), buffer.size() / 4);
    for (const Loop& loop : loops) {
        if (!loop.fn || DetectCpuSimdLevel() < loop.level) continue;
        for (size_t n = 1; n <= kMaxPixels; ++n)
            for (size_t align = 0; align < 32; align += n <= 40 ? 1 : 3)
                for (int distance : distances) {
                    uint8_t* dst = page + 8192 + align;
                    // Source below the target for even lengths and above it for odd, d bytes before dst mod 4096.
                    const uint8_t* src = n % 2 ? dst + 8192 - distance : dst - 8192 + (4096 - distance);
                    memset(dst - kGuard, kGuardByte, n * 4 + 2 * kGuard);
                    loop.fn(dst, src, n);
                    const std::string where = std::string(loop.name) + " pixels " + std::to_string(n) + " align " +
                                              std::to_string(align) + " distance " + std::to_string(distance);
                    ASSERT_EQ(memcmp(dst, src, n * 4), 0) << where;
                    for (size_t g = 1; g <= kGuard; ++g) {
                        ASSERT_EQ(dst[-static_cast<ptrdiff_t>(g)], kGuardByte) << where;
                        ASSERT_EQ(dst[n * 4 + g - 1], kGuardByte) << where;
                    }
                }
    }
}

// copyRow hands some lengths to memcpy and the rest to its loop: lengths on both sides of each
// change, misaligned, through every variant.
TEST(CopyLoops, CopyRowAcrossItsLengthThresholds) {
    std::vector<size_t> lengths;
    for (size_t edge : {kOwnCopyFrom / 4, kOwnCopyTo / 4}) {
        if (edge == 0 || edge > (size_t(1) << 20)) continue;  // no such change in this build
        for (size_t n = edge > 9 ? edge - 9 : 1; n <= edge + 9; ++n) lengths.push_back(n);
    }
    for (const ComposeKernels* k : RunnableVariants())
        for (size_t n : lengths) {
            RowMaker maker(static_cast<uint32_t>(n));
            GuardedRow src(n, 8), got(n, 4);
            maker.Fill(src.Row(), n);
            k->copyRow(got.Row(), src.Row(), n);
            ASSERT_EQ(memcmp(got.Row(), src.Row(), n * 4), 0) << k->name << " pixels " << n;
            ASSERT_TRUE(got.GuardsIntact()) << k->name << " pixels " << n;
        }
}

// copyRow takes its loop only for rows of some lengths whose target lies a little past the source
// modulo 4096 (rowcopy/RowCopy.h): long rows at distances on both sides of that window, misaligned and
// with the source above or below the target, give the source's bytes through every variant.
TEST(CopyLoops, CopyRowInsideAndOutsideTheAliasingWindow) {
    const size_t lengths[] = {kOwnCopyFrom / 4 + 1, 1920, 1923};
    const int distances[] = {0, 1, 4, 32, 63, 64, 65, 200, 2048, 4092};
    // The target in the fifth page of the buffer, the source three pages above or below it.
    std::vector<uint8_t> buffer(12 * 4096);
    uint8_t* const page = buffer.data() + (4096 - reinterpret_cast<uintptr_t>(buffer.data()) % 4096) % 4096;
    RowMaker(78).Fill(buffer.data(), buffer.size() / 4);
    for (const ComposeKernels* k : RunnableVariants())
        for (size_t n : lengths)
            for (int distance : distances)
                for (size_t align : {0, 4, 20}) {
                    uint8_t* dst = page + 4 * 4096 + align;
                    const uint8_t* src = n % 2 ? dst + 12288 - distance : dst - 12288 - distance;
                    ASSERT_EQ((reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src)) & 4095,
                              static_cast<uintptr_t>(distance));
                    memset(dst - kGuard, kGuardByte, n * 4 + 2 * kGuard);
                    k->copyRow(dst, src, n);
                    const std::string where = std::string(k->name) + " pixels " + std::to_string(n) + " distance " +
                                              std::to_string(distance) + " align " + std::to_string(align);
                    ASSERT_EQ(memcmp(dst, src, n * 4), 0) << where;
                    for (size_t g = 1; g <= kGuard; ++g) {
                        ASSERT_EQ(dst[-static_cast<ptrdiff_t>(g)], kGuardByte) << where;
                        ASSERT_EQ(dst[n * 4 + g - 1], kGuardByte) << where;
                    }
                }
}
#endif

// Tiled rows in every variant against the definition: every period up to a few vectors, each phase,
// lengths from one pixel to several periods, misaligned; the bytes around the row stay as they were.
TEST(TileRows, EveryPeriodPhaseAndLength) {
    const size_t lengths[] = {1, 2, 3, 7, 8, 9, 16, 31, 33, 64, 100, 257};
    for (const ComposeKernels* k : RunnableVariants())
        for (size_t period = 1; period <= 40; period += period < 12 ? 1 : 7)
            for (size_t phase = 0; phase < period; phase += period < 10 ? 1 : 3)
                for (size_t n : lengths) {
                    RowMaker maker(static_cast<uint32_t>(period * 1000 + phase));
                    std::vector<uint8_t> tile(period * 4);
                    maker.Fill(tile.data(), period);
                    GuardedRow got(n, static_cast<unsigned>((n + phase) % 32 / 4 * 4));
                    k->tileRow(got.Row(), tile.data(), period, phase, n);
                    const std::string where = std::string(k->name) + " period " + std::to_string(period) + " phase " +
                                              std::to_string(phase) + " pixels " + std::to_string(n);
                    for (size_t i = 0; i < n; ++i)
                        ASSERT_EQ(memcmp(got.Row() + i * 4, tile.data() + (phase + i) % period * 4, 4), 0)
                            << where << " at " << i;
                    ASSERT_TRUE(got.GuardsIntact()) << where;
                }
}

TEST(KernelDispatch, ActiveSetFollowsTheLevel) {
    const ComposeKernels& active = ActiveKernels();
    EXPECT_EQ(&active, &ActiveKernels());  // chosen once
    if (ActiveSimdLevel() == SimdLevel::Scalar) {
        EXPECT_EQ(&active, &kScalarKernels);
    }
    const std::vector<const ComposeKernels*> runnable = RunnableVariants();
    bool found = false;
    for (const ComposeKernels* k : runnable) found = found || k == &active;
    EXPECT_TRUE(found) << active.name;
#if defined(DIB_COMPOSE_HAVE_X86)
    if (ActiveSimdLevel() >= SimdLevel::AVX2) {
        EXPECT_EQ(&active, KernelsForLevel(SimdLevel::AVX2));
    } else if (ActiveSimdLevel() >= SimdLevel::SSE2) {
        EXPECT_EQ(&active, KernelsForLevel(SimdLevel::SSE2));
    }
#endif
}
