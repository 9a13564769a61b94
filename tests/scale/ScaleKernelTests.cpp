// The resampling kernels on their own: the blocked layout (filtered rows by channel in blocks of 16
// pixels) against the plain kernels of the scalar reference, on random-alpha rows between guard bytes, and
// every set with floating-point exceptions unmasked.
#include "scale/Resample.h"
#include "scale/ScaleKernels.h"
#include "support/KernelRows.h"
#include "KernelSets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#if defined(DIB_SCALE_HAVE_X86)
#include <xmmintrin.h>
#endif

using namespace DibNS;

namespace {

const scale::ScaleKernels& Ref() { return scale::kScalarScaleKernels; }

// The sets this CPU runs that have the blocked kernels.
std::vector<const scale::ScaleKernels*> BlockedSets() {
    std::vector<const scale::ScaleKernels*> out;
    for (const scale::ScaleKernels* k : scaletest::RunnableSets())
        if (k->horizontal2RowBlocked) out.push_back(k);
    return out;
}

// A weight pair w0 | w1 << 16 summing to 16384: mostly any fraction, sometimes all on one side (w1 = 16384,
// the pair the 16-bit interpolation cannot take, only where `whole`: the blocked horizontal pass takes none).
uint32_t RandomPair(std::mt19937& rng, bool whole = true) {
    const uint32_t r = rng() % 8;
    const uint32_t w1 = r == 0 ? 0 : r == 1 && whole ? 16384 : r == 2 ? 1 + rng() % 3 : rng() % 16384;
    return (16384 - w1) | w1 << 16;
}

// The blocked pass's steps for pairs (2 w1 four times a pixel).
std::vector<int16_t> StepsOf(const std::vector<uint32_t>& pairs) {
    std::vector<int16_t> steps;
    for (uint32_t p : pairs) steps.insert(steps.end(), 4, static_cast<int16_t>(2 * (p >> 16)));
    return steps;
}

// Wide pixels of a random-alpha row (opaque, transparent and mixed runs) made by the reference.
std::vector<uint16_t> WideRow(dibtest::RowMaker& maker, size_t pixels) {
    std::vector<uint8_t> bytes(pixels * 4);
    maker.Fill(bytes.data(), pixels);
    std::vector<uint16_t> wide(pixels * 4 + 8, 0);  // one pixel more: a two-tap read of the last one
    Ref().premultiplyRow(wide.data(), bytes.data(), pixels);
    return wide;
}

// Rows filtered by the same taps, to the plain layout by the reference and to the blocked layout by k; the
// vertical pass of both over `count` of them with `weights`, the blocked one into a row misplaced by
// `misalign` bytes between guards (and streamed where the set can), must give the same bytes.
void CheckBlockedRows(const scale::ScaleKernels& k, std::mt19937& rng, dibtest::RowMaker& maker, size_t n, size_t count,
                      const int16_t* weights, size_t misalign) {
    const size_t srcPixels = n / 2 + 2;
    std::vector<uint32_t> first(n), pairs(n);
    for (size_t i = 0; i < n; ++i) {
        first[i] = static_cast<uint32_t>(std::min(srcPixels - 1, i / 2 + rng() % 2));
        pairs[i] = RandomPair(rng, false);
    }
    std::vector<std::vector<uint16_t>> plain(count), blocked(count);
    std::vector<const uint16_t*> plainRows(count), blockedRows(count);
    for (size_t r = 0; r < count; ++r) {
        const std::vector<uint16_t> wide = WideRow(maker, srcPixels);
        plain[r].assign(n * 4, 0);
        blocked[r].assign(scale::ScaleBlockedValues(n), 0x7777);
        Ref().horizontal2Row(plain[r].data(), wide.data(), first.data(), pairs.data(), n);
        k.horizontal2RowBlocked(blocked[r].data(), wide.data(), first.data(), StepsOf(pairs).data(), n);
        plainRows[r] = plain[r].data();
        blockedRows[r] = blocked[r].data();
    }
    std::vector<uint8_t> reference(n * 4);
    Ref().verticalRow(reference.data(), plainRows.data(), weights, count, n);
    for (scale::VerticalRowFn fn : {k.verticalRowBlocked, k.verticalRowBlockedStreaming}) {
        if (!fn) continue;
        dibtest::GuardedRow out(n, misalign);
        fn(out.Row(), blockedRows.data(), weights, count, n);
        ASSERT_EQ(0, memcmp(out.Row(), reference.data(), n * 4))
            << k.name << " n " << n << " count " << count << " misalign " << misalign
            << (fn == k.verticalRowBlocked ? "" : " streamed");
        ASSERT_TRUE(out.GuardsIntact()) << k.name << " n " << n << " misalign " << misalign;
    }
}

TEST(ScaleBlockedKernels, RandomAlphaRowsGiveTheReferenceBytes) {
    std::mt19937 rng(2427);
    for (const scale::ScaleKernels* k : BlockedSets()) {
        dibtest::RowMaker maker(31, 20);
        for (size_t n = 1; n <= 70; ++n)
            for (size_t misalign : {0, 4, 8, 12, 16, 20, 24, 28, 3}) {
                const uint32_t two = RandomPair(rng);
                const int16_t w2[2] = {static_cast<int16_t>(two & 0xFFFF), static_cast<int16_t>(two >> 16)};
                CheckBlockedRows(*k, rng, maker, n, 2, w2, misalign);
                const int16_t w4[4] = {3000, 5000, 6000, 2384};
                CheckBlockedRows(*k, rng, maker, n, 4, w4, misalign);
            }
    }
}

// The premultiply and the blocked horizontal pass in one (where a set has it) against the two passes of the
// same set: random-alpha straight rows of every length up to a few blocks, enlarging taps (first rising by 0
// or 1, the last pair at the row's end reading the zero pixel past it), the source in a buffer of exactly its
// own bytes at every misalignment, and the wide row between guards: the same filtered values and the same wide
// pixels, nothing written past the row.
TEST(ScaleBlockedKernels, PremultiplyInTheHorizontalPassGivesTheSameValues) {
    std::mt19937 rng(733);
    dibtest::RowMaker maker(57, 12);
    size_t checked = 0;
    for (const scale::ScaleKernels* k : BlockedSets()) {
        if (!k->premultiplyHorizontal2RowBlocked) continue;
        for (size_t n = 1; n <= 150; ++n)
            for (size_t misalign : {0, 4, 12, 3}) {
                // Sources of n / 2 ... n pixels (2x to 1x), the taps spread over them with a padded last tap.
                const size_t srcN = std::max<size_t>(1, n / 2 + rng() % (n / 2 + 1));
                std::vector<uint32_t> first(n), pairs(n);
                for (size_t i = 0; i < n; ++i) {
                    first[i] = static_cast<uint32_t>(std::min(srcN - 1, i * srcN / n + rng() % 2));
                    if (i && first[i] < first[i - 1]) first[i] = first[i - 1];
                    pairs[i] = RandomPair(rng, false);
                }
                const std::vector<int16_t> steps = StepsOf(pairs);
                std::vector<uint8_t> bytes(misalign + srcN * 4);
                maker.Fill(bytes.data() + misalign, srcN);
                std::vector<uint8_t> src(bytes.begin() + static_cast<ptrdiff_t>(misalign), bytes.end());
                const uint8_t* from = bytes.data() + misalign;  // the last byte of the buffer ends the row
                std::vector<uint16_t> wantWide(srcN * 4 + 4, 0), gotWide(srcN * 4 + 4 + 16, 0x7777);
                std::fill(gotWide.begin(), gotWide.begin() + static_cast<ptrdiff_t>(srcN * 4 + 4), 0);
                k->premultiplyRow(wantWide.data(), src.data(), srcN);
                std::vector<uint16_t> want(scale::ScaleBlockedValues(n), 0x7777), got(want.size() + 16, 0x7777);
                k->horizontal2RowBlocked(want.data(), wantWide.data(), first.data(), steps.data(), n);
                k->premultiplyHorizontal2RowBlocked(got.data(), gotWide.data(), from, srcN, first.data(), steps.data(),
                                                    n);
                ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << k->name << " n " << n;
                ASSERT_TRUE(std::equal(wantWide.begin(), wantWide.end(), gotWide.begin())) << k->name << " n " << n;
                for (size_t i = want.size(); i < got.size(); ++i) ASSERT_EQ(0x7777, got[i]) << k->name << " n " << n;
                for (size_t i = wantWide.size(); i < gotWide.size(); ++i)
                    ASSERT_EQ(0x7777, gotWide[i]) << k->name << " n " << n;
                ++checked;
            }
    }
    if (!checked) GTEST_SKIP() << "no set with the premultiply in the blocked horizontal pass on this CPU";
}

// The values of one wide row through the blocked layout unchanged (first = i, w0 = 16384), then the
// vertical pass: by two rows with all the weight on the first, two equal rows halved (the 16-bit
// interpolation), and four equal rows in quarters (the general sums). The bytes must be the reference's.
void CheckUnpremultiply(const std::vector<uint16_t>& wide) {
    const size_t n = wide.size() / 4;
    std::vector<uint16_t> padded(wide);
    padded.resize(wide.size() + 8, 0);
    std::vector<uint32_t> first(n), pairs(n, 16384);
    for (size_t i = 0; i < n; ++i) first[i] = static_cast<uint32_t>(i);
    std::vector<uint8_t> reference(n * 4), out(n * 4);
    const uint16_t* plainRows[4] = {wide.data(), wide.data(), wide.data(), wide.data()};
    const int16_t whole[2] = {16384, 0};
    Ref().verticalRow(reference.data(), plainRows, whole, 2, n);
    for (const scale::ScaleKernels* k : BlockedSets()) {
        std::vector<uint16_t> blocked(scale::ScaleBlockedValues(n));
        k->horizontal2RowBlocked(blocked.data(), padded.data(), first.data(), StepsOf(pairs).data(), n);
        const uint16_t* rows[4] = {blocked.data(), blocked.data(), blocked.data(), blocked.data()};
        const int16_t halves[2] = {8192, 8192}, quarters[4] = {4096, 4096, 4096, 4096};
        for (scale::VerticalRowFn fn : {k->verticalRowBlocked, k->verticalRowBlockedStreaming}) {
            fn(out.data(), rows, whole, 2, n);
            ASSERT_EQ(out, reference) << k->name;
            fn(out.data(), rows, halves, 2, n);
            ASSERT_EQ(out, reference) << k->name << " halves";
            fn(out.data(), rows, quarters, 4, n);
            ASSERT_EQ(out, reference) << k->name << " quarters";
        }
    }
}

// Every alpha 0 ... 16320, with the colour values at the edges of every rounding step of the division
// (the last value before the step, the step, the one after): catches a reciprocal or its correction off by
// one, and the alphas below 256 that take the exact division.
TEST(ScaleBlockedKernels, UnpremultiplyAtEveryAlphaAndStep) {
    if (BlockedSets().empty()) GTEST_SKIP() << "no set with the blocked layout on this CPU";
    std::vector<uint16_t> row;
    for (int A = 0; A <= 16320; ++A) {
        if (A == 0) row.insert(row.end(), {0, 0, 0, 0});
        for (int c = 1; c <= 255 && A > 0; ++c) {
            const int v0 = (A * (2 * c - 1) + 509) / 510;  // the smallest value whose byte is c
            if (v0 > A) break;
            row.insert(row.end(), {static_cast<uint16_t>(v0 - 1), static_cast<uint16_t>(v0),
                                   static_cast<uint16_t>(v0 < A ? v0 + 1 : v0), static_cast<uint16_t>(A)});
        }
        if (row.size() >= 4 * 4096 || A == 16320) {
            CheckUnpremultiply(row);
            if (HasFatalFailure()) return;
            row.clear();
        }
    }
}

#if defined(DIB_SCALE_HAVE_X86)
// The SSE control register, callable from code built for x86 without SSE (the 32-bit builds).
#if defined(__GNUC__) && !defined(__SSE__)
#define DIB_TEST_SSE __attribute__((target("sse")))
#else
#define DIB_TEST_SSE
#endif
DIB_TEST_SSE unsigned int GetCsr() { return _mm_getcsr(); }
DIB_TEST_SSE void SetCsr(unsigned int csr) { _mm_setcsr(csr); }

// A host may unmask floating-point exceptions (invalid operation, division by zero, overflow): no set may
// then divide 0 by 0 or by nothing, at any alpha, as trapping would end the program.
TEST(ScaleKernelSets, NoFloatingPointTrapWithExceptionsUnmasked) {
    std::mt19937 rng(2428);
    const int sw = 37, sh = 9, dw = 80, dh = 23;
    std::vector<uint32_t> src(static_cast<size_t>(sw) * sh);
    dibtest::RowMaker maker(2429, 6);
    maker.Fill(reinterpret_cast<uint8_t*>(src.data()), src.size());
    for (size_t i = 0; i < src.size(); i += 5) src[i] = (rng() % 4) << 24 | (rng() & 0xFFFFFF);  // alphas 0 ... 3
    const compose::ConstPixelBuffer from{reinterpret_cast<const uint8_t*>(src.data()), sw, sh};
    const unsigned int saved = GetCsr();
    std::vector<std::vector<uint32_t>> results;
    SetCsr(saved & ~static_cast<unsigned int>(_MM_MASK_INVALID | _MM_MASK_DIV_ZERO | _MM_MASK_OVERFLOW));
    for (const scale::ScaleKernels* k : scaletest::RunnableSets())
        for (const Rect64& dest : {Rect64{0, 0, dw, dh}, Rect64{0, 0, 20, 5}}) {
            std::vector<uint32_t> out(static_cast<size_t>(dw) * dh, 0);
            const compose::PixelBuffer to{reinterpret_cast<uint8_t*>(out.data()), dw, dh};
            scale::ResampleBuffers(*k, to, from, dest, RECT{0, 0, sw, sh}, Rect64{0, 0, dw, dh},
                                   CDibDrawAction::Sampling::Smooth);
            results.push_back(out);
        }
    SetCsr(saved);
    for (size_t i = 2; i < results.size(); ++i) EXPECT_EQ(results[i], results[i % 2]) << "set " << i / 2;
}
#endif

}  // namespace
