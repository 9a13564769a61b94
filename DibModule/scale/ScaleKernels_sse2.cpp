// SSE2 resampling kernels: the bytes of the reference in ScaleKernels.cpp. Products are pmaddwd of
// 16-bit values (at most 16320) by 16-bit weights (at most 16384), summed exactly in 32 bits. The
// unpremultiplying division runs in single precision: numerator (at most 510 * 16320 + 16320 < 2^23) and
// denominator are exact floats, the quotient is below 256 and correctly rounded, so its error (under
// 2^-16) is smaller than the distance 1 / (2A) >= 2^-15 of any non-integer quotient from the next
// integer, and truncating it gives exactly the integer division of the reference.
#include "scale/ScaleKernels.h"

#if defined(DIB_SCALE_HAVE_X86) && (defined(__SSE2__) || defined(_MSC_VER))
#define DIB_SCALE_SSE2 1
#include <emmintrin.h>
#endif

#include <cstring>

namespace DibNS {
namespace scale {

#if defined(DIB_SCALE_SSE2)
namespace {

// Two straight pixels (8 bytes, in the low half) to wide values.
inline __m128i Premultiply2(__m128i bytes) {
    const __m128i x = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF);
    const __m128i colour = _mm_mulhi_epu16(_mm_mullo_epi16(x, a), _mm_set1_epi16(16449));
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    return _mm_or_si128(_mm_andnot_si128(alphaLanes, colour), _mm_and_si128(alphaLanes, _mm_slli_epi16(a, 6)));
}

void PremultiplyRowSse2(uint16_t* dst, const uint8_t* src, size_t n) {
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), Premultiply2(bytes));
    }
    if (i < n) {
        uint32_t last;
        memcpy(&last, src + 4 * i, 4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i),
                         Premultiply2(_mm_cvtsi32_si128(static_cast<int>(last))));
    }
}

inline __m128i WeightPair(const int16_t* w) {
    return _mm_set1_epi32(
        static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(w[1])) << 16) | static_cast<uint16_t>(w[0])));
}

// One output pixel of the horizontal pass as four 32-bit sums (rounding included, not shifted).
inline __m128i HorizontalSums(const uint16_t* src, const ScaleTaps& t, const int16_t* weights) {
    __m128i acc = _mm_set1_epi32(1 << (kScaleShift - 1));
    const uint16_t* p = src + static_cast<size_t>(t.first) * 4;
    const int16_t* w = weights + t.offset;
    for (uint32_t k = 0; k < t.count; k += 2, p += 8, w += 2) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i pairs = _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));  // B0 B1 G0 G1 R0 R1 A0 A1
        acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs, WeightPair(w)));
    }
    return _mm_srai_epi32(acc, kScaleShift);
}

void HorizontalRowSse2(uint16_t* dst, const uint16_t* src, const ScaleTaps* taps, const int16_t* weights, size_t n) {
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128i a = HorizontalSums(src, taps[i], weights), b = HorizontalSums(src, taps[i + 1], weights);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packs_epi32(a, b));
    }
    if (i < n)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i),
                         _mm_packs_epi32(HorizontalSums(src, taps[i], weights), _mm_setzero_si128()));
}

// Four 32-bit wide values B, G, R, A of one pixel back to straight values (still 32-bit lanes).
inline __m128i Unpremultiply(__m128i v) {
    const __m128i A = _mm_shuffle_epi32(v, 0xFF);
    const __m128i num = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(v, 9), _mm_slli_epi32(v, 1)), A);
    const __m128i den = _mm_slli_epi32(A, 1);
    __m128i c = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(num), _mm_cvtepi32_ps(den)));
    c = _mm_andnot_si128(_mm_cmpeq_epi32(A, _mm_setzero_si128()), c);
    const __m128i alphaLane = _mm_set_epi32(-1, 0, 0, 0);
    const __m128i alpha = _mm_srli_epi32(_mm_add_epi32(A, _mm_set1_epi32(32)), 6);
    return _mm_or_si128(_mm_andnot_si128(alphaLane, c), _mm_and_si128(alphaLane, alpha));
}

void VerticalRowSse2(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count, size_t n) {
    const __m128i half = _mm_set1_epi32(1 << (kScaleShift - 1));
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        __m128i lo = half, hi = half;
        for (size_t k = 0; k < count; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + 4 * i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + 4 * i));
            const __m128i w = WeightPair(weights + k);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        const __m128i p0 = Unpremultiply(_mm_srai_epi32(lo, kScaleShift));
        const __m128i p1 = Unpremultiply(_mm_srai_epi32(hi, kScaleShift));
        const __m128i words = _mm_packs_epi32(p0, p1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(words, words));
    }
    if (i < n) {
        __m128i lo = half;
        for (size_t k = 0; k < count; k += 2) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k] + 4 * i));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k + 1] + 4 * i));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), WeightPair(weights + k)));
        }
        const __m128i p0 = Unpremultiply(_mm_srai_epi32(lo, kScaleShift));
        const __m128i words = _mm_packs_epi32(p0, p0);
        const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        memcpy(dst + 4 * i, &pixel, 4);
    }
}

const ScaleKernels kSse2 = {"sse2", PremultiplyRowSse2, HorizontalRowSse2, VerticalRowSse2};

}  // namespace

const ScaleKernels* Sse2ScaleKernelSet() { return &kSse2; }
#elif defined(DIB_SCALE_HAVE_X86)
const ScaleKernels* Sse2ScaleKernelSet() { return nullptr; }
#endif

}  // namespace scale
}  // namespace DibNS
