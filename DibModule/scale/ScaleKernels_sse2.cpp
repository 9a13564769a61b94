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
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        __m128i lo, hi;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, alphaBytes), alphaBytes)) == 0xFFFF) {
            // Four opaque pixels: every value is its byte times 64.
            lo = _mm_slli_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), 6);
            hi = _mm_slli_epi16(_mm_unpackhi_epi8(bytes, _mm_setzero_si128()), 6);
        } else {
            lo = Premultiply2(bytes);
            hi = Premultiply2(_mm_srli_si128(bytes, 8));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 8), hi);
    }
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

// w[0] and w[1] in every 32-bit lane, w[0] in the low half (a single load).
inline __m128i WeightPair(const int16_t* w) {
    int bits;
    memcpy(&bits, w, 4);
    return _mm_set1_epi32(bits);
}

// Two neighbouring wide pixels at p, interleaved as B0 B1 G0 G1 R0 R1 A0 A1 for pmaddwd.
inline __m128i PixelPair(const uint16_t* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));
}

// One output pixel of the horizontal pass as four 32-bit values.
inline __m128i HorizontalSums(const uint16_t* src, const ScaleTaps& t, const int16_t* weights) {
    __m128i acc = _mm_set1_epi32(1 << (kScaleShift - 1));
    const uint16_t* p = src + static_cast<size_t>(t.first) * 4;
    const int16_t* w = weights + t.offset;
    for (uint32_t k = 0; k < t.count; k += 2, p += 8, w += 2)
        acc = _mm_add_epi32(acc, _mm_madd_epi16(PixelPair(p), WeightPair(w)));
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

inline __m128i TwoTaps(const uint16_t* src, uint32_t first, uint32_t pair) {
    const __m128i half = _mm_set1_epi32(1 << (kScaleShift - 1));
    const __m128i sum =
        _mm_madd_epi16(PixelPair(src + static_cast<size_t>(first) * 4), _mm_set1_epi32(static_cast<int>(pair)));
    return _mm_srai_epi32(_mm_add_epi32(sum, half), kScaleShift);
}

void Horizontal2RowSse2(uint16_t* dst, const uint16_t* src, const uint32_t* first, const uint32_t* pairs, size_t n) {
    size_t i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i),
                         _mm_packs_epi32(TwoTaps(src, first[i], pairs[i]), TwoTaps(src, first[i + 1], pairs[i + 1])));
    if (i < n)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i),
                         _mm_packs_epi32(TwoTaps(src, first[i], pairs[i]), _mm_setzero_si128()));
}

// Two pixels' 32-bit sums (rounding included) back to straight values in 16-bit lanes, pixel p0 first.
inline __m128i Finish(__m128i s0, __m128i s1) {
    const __m128i v0 = _mm_srai_epi32(s0, kScaleShift), v1 = _mm_srai_epi32(s1, kScaleShift);
    const __m128i A0 = _mm_shuffle_epi32(v0, 0xFF), A1 = _mm_shuffle_epi32(v1, 0xFF);
    const __m128i opaque = _mm_set1_epi32(16320), round = _mm_set1_epi32(32);
    // Opaque pixels: A = 16320, and (510 v + A) / (2 A) is (v + 32) >> 6, as the alpha byte is.
    if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(A0, opaque), _mm_cmpeq_epi32(A1, opaque))) == 0xFFFF)
        return _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(v0, round), 6),
                               _mm_srli_epi32(_mm_add_epi32(v1, round), 6));
    // Transparent pixels: A = 0, so every value is 0 (v <= A) and so is the result.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(v0, v1), _mm_setzero_si128())) == 0xFFFF)
        return _mm_setzero_si128();
    const __m128i alphaLane = _mm_set_epi32(-1, 0, 0, 0);
    __m128i out[2];
    const __m128i vs[2] = {v0, v1}, As[2] = {A0, A1};
    for (int k = 0; k < 2; ++k) {
        const __m128i v = vs[k], A = As[k];
        const __m128i num = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(v, 9), _mm_slli_epi32(v, 1)), A);
        // 2 A, and 1 where A = 0 (whose colours are cleared), so that no lane divides 0 by 0: a caller may
        // run with floating-point exceptions unmasked.
        const __m128i clear = _mm_cmpeq_epi32(A, _mm_setzero_si128());
        const __m128i den = _mm_or_si128(_mm_slli_epi32(A, 1), _mm_srli_epi32(clear, 31));
        __m128i c = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(num), _mm_cvtepi32_ps(den)));
        c = _mm_andnot_si128(clear, c);
        const __m128i alpha = _mm_srli_epi32(_mm_add_epi32(A, round), 6);
        out[k] = _mm_or_si128(_mm_andnot_si128(alphaLane, c), _mm_and_si128(alphaLane, alpha));
    }
    return _mm_packs_epi32(out[0], out[1]);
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
        const __m128i words = Finish(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(words, words));
    }
    if (i < n) {
        __m128i lo = half;
        for (size_t k = 0; k < count; k += 2) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k] + 4 * i));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k + 1] + 4 * i));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), WeightPair(weights + k)));
        }
        const __m128i words = Finish(lo, lo);
        const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        memcpy(dst + 4 * i, &pixel, 4);
    }
}

const ScaleKernels kSse2 = {"sse2",
                            PremultiplyRowSse2,
                            HorizontalRowSse2,
                            Horizontal2RowSse2,
                            VerticalRowSse2,
                            nullptr,
                            nullptr,
                            nullptr,
                            nullptr,
                            nullptr};

}  // namespace

const ScaleKernels* Sse2ScaleKernelSet() { return &kSse2; }
#elif defined(DIB_SCALE_HAVE_X86)
const ScaleKernels* Sse2ScaleKernelSet() { return nullptr; }
#endif

}  // namespace scale
}  // namespace DibNS
