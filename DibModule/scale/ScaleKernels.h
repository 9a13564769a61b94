// Row kernels of the smooth resampling, one set per instruction-set level.
//
// Like compose/Kernels.h, the SIMD files include only this header and the intrinsics; keep it free of
// inline functions the rest of the library calls.
//
// The working form of a pixel is four 16-bit values B, G, R, A ("wide pixels"): the colours premultiplied
// by alpha and every value scaled by 64, so an opaque colour byte c is c * 64 and alpha a is a * 64
// (0 ... 16320). Weights are non-negative 16-bit integers that sum to kScaleOne for every output pixel.
// Every variant gives exactly the bytes of the scalar reference in ScaleKernels.cpp.
#pragma once

#include "core/Cpu.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define DIB_SCALE_HAVE_X86 1
#endif

#include <cstddef>
#include <cstdint>

namespace DibNS {
namespace scale {

// The sum of the weights of one output pixel: weights are in 1/16384 of the whole.
constexpr int kScaleShift = 14;
constexpr int kScaleOne = 1 << kScaleShift;

// The taps of one output pixel of a horizontal pass: `count` (even, at least 2) wide source pixels from
// index `first` on, weighted by weights[offset ...]. The driver pads odd tap counts with a zero weight
// (reading one pixel past the last one needed, which the row buffer provides).
struct ScaleTaps {
    uint32_t first;
    uint32_t count;
    uint32_t offset;
};

// Straight bytes to wide pixels, n pixels: for colour bytes c and alpha a,
//   out_c = floor(c * a * 16449 / 65536)   (c * a * 64 / 255 within -1 ... +0.75; an opaque c gives c * 64),
//   out_a = a * 64.
typedef void (*PremultiplyRowFn)(uint16_t* dst, const uint8_t* src, size_t n);
// One horizontal pass, n output pixels: out_ch = (sum_k w_k * src[first + k]_ch + 8192) >> 14.
typedef void (*HorizontalRowFn)(uint16_t* dst, const uint16_t* src, const ScaleTaps* taps, const int16_t* weights,
                                size_t n);
// The horizontal pass where every output pixel has two taps, n output pixels: out_i_ch =
// (w0 * src[first[i]]_ch + w1 * src[first[i] + 1]_ch + 8192) >> 14, where pairs[i] holds w0 in its low
// and w1 in its high 16 bits. The same bytes as horizontalRow with those taps.
typedef void (*Horizontal2RowFn)(uint16_t* dst, const uint16_t* src, const uint32_t* first, const uint32_t* pairs,
                                 size_t n);
// The two-tap horizontal pass to the blocked layout (below), n output pixels, for weights w0 + w1 = 16384 with
// w1 < 16384 (every bilinear pair): steps[4 i ... 4 i + 3] all hold 2 w1 of output pixel i, and w0 is
// 16384 - w1. The values of horizontal2Row with those taps.
typedef void (*Horizontal2BlockedFn)(uint16_t* dst, const uint16_t* src, const uint32_t* first, const int16_t* steps,
                                     size_t n);
// premultiplyRow of the srcN straight pixels at src into wide, and horizontal2RowBlocked from wide into dst, in
// one pass that premultiplies each stretch of the row shortly before the filter reads it (so that waiting for
// the source overlaps the filtering). The same values in wide and in dst; wide's pixels from srcN on (a padded
// tap) are the caller's, and must be zero.
typedef void (*PremultiplyHorizontal2BlockedFn)(uint16_t* dst, uint16_t* wide, const uint8_t* src, size_t srcN,
                                                const uint32_t* first, const int16_t* steps, size_t n);
// One vertical pass over `count` rows (count even, at least 2) straight back to bytes, n pixels:
//   v_ch = (sum_k weights[k] * rows[k]_ch + 8192) >> 14 for the four values, then with A = v_a:
//   alpha byte = (A + 32) >> 6; colour byte = 0 when A = 0, else min(255, (510 * v_c + A) / (2 * A)),
//   the colour unpremultiplied and rounded half up.
typedef void (*VerticalRowFn)(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count,
                              size_t n);

// The blocked layout of a filtered row, private to the set that makes and reads it: the row in blocks of
// 16 pixels (the last one padded), each block 64 values, the 16 blue values, then green, red and alpha,
// in an order of the set's choosing. A row of n pixels takes ScaleBlockedValues(n) values.
constexpr size_t kScaleBlock = 16;
constexpr size_t ScaleBlockedValues(size_t n) { return (n + kScaleBlock - 1) / kScaleBlock * kScaleBlock * 4; }

struct ScaleKernels {
    const char* name;
    PremultiplyRowFn premultiplyRow;
    HorizontalRowFn horizontalRow;
    Horizontal2RowFn horizontal2Row;
    VerticalRowFn verticalRow;
    // verticalRow's bytes written past the caches (non-temporal stores), for results much larger than the
    // caches, which would otherwise read every target line before overwriting it; null when the set has none.
    VerticalRowFn verticalRowStreaming;
    // The two-tap horizontal pass writing the blocked layout, and verticalRow and verticalRowStreaming
    // reading it, with the same bytes as the plain kernels; all three null when the set has no blocked layout.
    Horizontal2BlockedFn horizontal2RowBlocked;
    VerticalRowFn verticalRowBlocked;
    VerticalRowFn verticalRowBlockedStreaming;
    // premultiplyRow and horizontal2RowBlocked in one pass; null when the set has none.
    PremultiplyHorizontal2BlockedFn premultiplyHorizontal2RowBlocked;
};

// The set for one level, or null when this build has none for it. Does not check the CPU.
const ScaleKernels* ScaleKernelsForLevel(SimdLevel level);
// The best set for ActiveSimdLevel() (DIB_SIMD honoured), chosen on first use and then fixed.
const ScaleKernels& ActiveScaleKernels();

extern const ScaleKernels kScalarScaleKernels;
#if defined(DIB_SCALE_HAVE_X86)
const ScaleKernels* Sse2ScaleKernelSet();
const ScaleKernels* Avx2ScaleKernelSet();
#endif

}  // namespace scale
}  // namespace DibNS
