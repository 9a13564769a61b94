// AVX2 resampling kernels: the SSE2 arithmetic (see ScaleKernels_sse2.cpp for why the division is exact)
// on twice as many pixels per step; the bytes of the reference in ScaleKernels.cpp.
#include "scale/ScaleKernels.h"

#if defined(DIB_SCALE_HAVE_X86) && (defined(__AVX2__) || defined(_MSC_VER))
#define DIB_SCALE_AVX2 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace DibNS {
namespace scale {

#if defined(DIB_SCALE_AVX2)
namespace {

// The per-block helpers go inline into their loops, where their constants stay in registers.
#if defined(_MSC_VER)
#define DIB_SCALE_INLINE __forceinline
#else
#define DIB_SCALE_INLINE inline __attribute__((always_inline))
#endif

// Four straight pixels (16 bytes) to wide values.
inline __m256i Premultiply4(__m128i bytes) {
    const __m256i x = _mm256_cvtepu8_epi16(bytes);
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xFF), 0xFF);
    const __m256i colour = _mm256_mulhi_epu16(_mm256_mullo_epi16(x, a), _mm256_set1_epi16(16449));
    const __m256i alphaLanes = _mm256_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull));
    return _mm256_blendv_epi8(colour, _mm256_slli_epi16(a, 6), alphaLanes);
}

// Eight straight pixels (32 bytes at src) to wide values at dst.
DIB_SCALE_INLINE void Premultiply8(uint16_t* dst, const uint8_t* src) {
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    __m256i lo, hi;
    if (_mm256_testc_si256(bytes, alphaBytes)) {
        // Eight opaque pixels: every value is its byte times 64.
        lo = _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)), 6);
        hi = _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)), 6);
    } else {
        lo = Premultiply4(_mm256_castsi256_si128(bytes));
        hi = Premultiply4(_mm256_extracti128_si256(bytes, 1));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16), hi);
}

void PremultiplyRowAvx2(uint16_t* dst, const uint8_t* src, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) Premultiply8(dst + 4 * i, src + 4 * i);
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                            Premultiply4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i))));
    if (i < n) {
        alignas(16) uint8_t in[16] = {};
        alignas(32) uint16_t out[16];
        memcpy(in, src + 4 * i, (n - i) * 4);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out),
                           Premultiply4(_mm_load_si128(reinterpret_cast<__m128i*>(in))));
        memcpy(dst + 4 * i, out, (n - i) * 8);
    }
}

// The weights w[0] and w[1] as one 32-bit value, w[0] in the low half (a single load).
inline int WeightPairBits(const int16_t* w) {
    int bits;
    memcpy(&bits, w, 4);
    return bits;
}

// Two output pixels of the horizontal pass, one per 128-bit lane, as 32-bit sums shifted into place.
inline __m256i HorizontalSums2(const uint16_t* src, const ScaleTaps& t0, const ScaleTaps& t1, const int16_t* weights) {
    __m256i acc = _mm256_set1_epi32(1 << (kScaleShift - 1));
    const uint16_t* p0 = src + static_cast<size_t>(t0.first) * 4;
    const uint16_t* p1 = src + static_cast<size_t>(t1.first) * 4;
    const int16_t* w0 = weights + t0.offset;
    const int16_t* w1 = weights + t1.offset;
    const uint32_t common = t0.count < t1.count ? t0.count : t1.count;
    uint32_t k = 0;
    for (; k < common; k += 2, p0 += 8, p1 += 8, w0 += 2, w1 += 2) {
        const __m256i x =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1)), 1);
        const __m256i pairs = _mm256_unpacklo_epi16(x, _mm256_srli_si256(x, 8));
        const __m256i w = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(WeightPairBits(w0))),
                                                  _mm_set1_epi32(WeightPairBits(w1)), 1);
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(pairs, w));
    }
    // Box taps of two neighbours may differ in number by a pair: the longer one goes on alone.
    for (uint32_t j = k; j < t0.count; j += 2, p0 += 8, w0 += 2) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0));
        const __m128i m =
            _mm_madd_epi16(_mm_unpacklo_epi16(x, _mm_srli_si128(x, 8)), _mm_set1_epi32(WeightPairBits(w0)));
        acc = _mm256_add_epi32(acc, _mm256_inserti128_si256(_mm256_setzero_si256(), m, 0));
    }
    for (uint32_t j = k; j < t1.count; j += 2, p1 += 8, w1 += 2) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1));
        const __m128i m =
            _mm_madd_epi16(_mm_unpacklo_epi16(x, _mm_srli_si128(x, 8)), _mm_set1_epi32(WeightPairBits(w1)));
        acc = _mm256_add_epi32(acc, _mm256_inserti128_si256(_mm256_setzero_si256(), m, 1));
    }
    return _mm256_srai_epi32(acc, kScaleShift);
}

void HorizontalRowAvx2(uint16_t* dst, const uint16_t* src, const ScaleTaps* taps, const int16_t* weights, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256i a = HorizontalSums2(src, taps[i], taps[i + 2], weights);      // pixels i | i + 2
        const __m256i b = HorizontalSums2(src, taps[i + 1], taps[i + 3], weights);  // pixels i + 1 | i + 3
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_packs_epi32(a, b));
    }
    for (; i < n; ++i) {
        const __m256i a = HorizontalSums2(src, taps[i], taps[i], weights);
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(a), _mm256_castsi256_si128(a));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i), words);
    }
}

// Two neighbouring wide pixels at p (low lane) and at q (high lane), each interleaved for pmaddwd.
inline __m256i PixelPairs(const uint16_t* p, const uint16_t* q) {
    const __m256i x =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), 1);
    return _mm256_unpacklo_epi16(x, _mm256_srli_si256(x, 8));
}

// Four output pixels of the two-tap horizontal pass (first and pairs at the first of them), in order.
DIB_SCALE_INLINE __m256i Horizontal2Words4(const uint16_t* src, const uint32_t* first, const uint32_t* pairs) {
    const __m256i half = _mm256_set1_epi32(1 << (kScaleShift - 1));
    const __m256i even = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2), odd = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    const __m256i w = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs)));
    const __m256i a =
        _mm256_madd_epi16(PixelPairs(src + static_cast<size_t>(first[0]) * 4, src + static_cast<size_t>(first[2]) * 4),
                          _mm256_permutevar8x32_epi32(w, even));
    const __m256i b =
        _mm256_madd_epi16(PixelPairs(src + static_cast<size_t>(first[1]) * 4, src + static_cast<size_t>(first[3]) * 4),
                          _mm256_permutevar8x32_epi32(w, odd));
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(a, half), kScaleShift),
                              _mm256_srai_epi32(_mm256_add_epi32(b, half), kScaleShift));
}

// One output pixel of the two-tap horizontal pass, its four values in the low 64 bits.
inline __m128i Horizontal2Words1(const uint16_t* src, uint32_t first, uint32_t pair) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + static_cast<size_t>(first) * 4));
    const __m128i sum =
        _mm_madd_epi16(_mm_unpacklo_epi16(x, _mm_srli_si128(x, 8)), _mm_set1_epi32(static_cast<int>(pair)));
    const __m128i v = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (kScaleShift - 1))), kScaleShift);
    return _mm_packs_epi32(v, v);
}

void Horizontal2RowAvx2(uint16_t* dst, const uint16_t* src, const uint32_t* first, const uint32_t* pairs, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), Horizontal2Words4(src, first + i, pairs + i));
    for (; i < n; ++i)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i), Horizontal2Words1(src, first[i], pairs[i]));
}

// The blocked layout of this set (ScaleKernels.h): in each 256-bit vector of one channel of 16 pixels, the
// low half holds pixels 0 1 4 5 8 9 12 13 and the high half 2 3 6 7 10 11 14 15, the order in which four
// vectors of four whole pixels come out of two rounds of 16-bit and one of 64-bit unpacking.
inline size_t BlockedSlot(size_t p) { return ((p >> 1) & 1) * 8 + (p >> 2) * 2 + (p & 1); }

// Four output pixels of the two-tap horizontal pass, in order, from their steps (2 w1 in each word of a
// pixel): with w0 = 16384 - w1, (w0 a + w1 b + 8192) >> 14 is a + ((b - a) w1 + 8192) >> 14, which pmulhrsw
// gives exactly (2 w1 < 32768).
DIB_SCALE_INLINE __m256i Horizontal2Lerp4(const uint16_t* src, const uint32_t* first, const int16_t* steps) {
    const __m256i p02 =
        _mm256_inserti128_si256(_mm256_castsi128_si256(
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(first[0]) * 4))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(first[2]) * 4)), 1);
    const __m256i p13 =
        _mm256_inserti128_si256(_mm256_castsi128_si256(
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(first[1]) * 4))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(first[3]) * 4)), 1);
    const __m256i a = _mm256_unpacklo_epi64(p02, p13), b = _mm256_unpackhi_epi64(p02, p13);
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(steps));
    return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), w));
}

// One block of 16 output pixels of the two-tap horizontal pass to the blocked layout (64 values at dst).
DIB_SCALE_INLINE void Horizontal2Block16(uint16_t* dst, const uint16_t* src, const uint32_t* first,
                                         const int16_t* steps) {
    const __m256i h0 = Horizontal2Lerp4(src, first, steps);
    const __m256i h1 = Horizontal2Lerp4(src, first + 4, steps + 16);
    const __m256i h2 = Horizontal2Lerp4(src, first + 8, steps + 32);
    const __m256i h3 = Horizontal2Lerp4(src, first + 12, steps + 48);
    const __m256i t0 = _mm256_unpacklo_epi16(h0, h1), t1 = _mm256_unpackhi_epi16(h0, h1);
    const __m256i t2 = _mm256_unpacklo_epi16(h2, h3), t3 = _mm256_unpackhi_epi16(h2, h3);
    const __m256i u0 = _mm256_unpacklo_epi16(t0, t1), u1 = _mm256_unpackhi_epi16(t0, t1);
    const __m256i u2 = _mm256_unpacklo_epi16(t2, t3), u3 = _mm256_unpackhi_epi16(t2, t3);
    __m256i* to = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(to, _mm256_unpacklo_epi64(u0, u2));      // blue
    _mm256_storeu_si256(to + 1, _mm256_unpackhi_epi64(u0, u2));  // green
    _mm256_storeu_si256(to + 2, _mm256_unpacklo_epi64(u1, u3));  // red
    _mm256_storeu_si256(to + 3, _mm256_unpackhi_epi64(u1, u3));  // alpha
}

// The pixels i ... n - 1 of the last, partial block (i a multiple of 16), at dst (the block's start).
void Horizontal2BlockedTail(uint16_t* dst, const uint16_t* src, const uint32_t* first, const int16_t* steps, size_t i,
                            size_t n) {
    for (size_t p = 0; i < n; ++i, ++p) {
        alignas(16) uint16_t v[8];
        const uint32_t w1 = static_cast<uint16_t>(steps[4 * i]) / 2;
        _mm_store_si128(reinterpret_cast<__m128i*>(v), Horizontal2Words1(src, first[i], (kScaleOne - w1) | w1 << 16));
        for (size_t c = 0; c < 4; ++c) dst[c * kScaleBlock + BlockedSlot(p)] = v[c];
    }
}

void Horizontal2RowBlockedAvx2(uint16_t* dst, const uint16_t* src, const uint32_t* first, const int16_t* steps,
                               size_t n) {
    size_t i = 0;
    for (; i + kScaleBlock <= n; i += kScaleBlock, dst += 4 * kScaleBlock)
        Horizontal2Block16(dst, src, first + i, steps + 4 * i);
    Horizontal2BlockedTail(dst, src, first, steps, i, n);
}

// How many output pixels ahead of the block being filtered the source is premultiplied: far enough that the
// filter's loads find the values in the cache, not in stores still under way (which they would straddle).
constexpr size_t kPremultiplyLead = 48;

void PremultiplyHorizontal2RowBlockedAvx2(uint16_t* dst, uint16_t* wide, const uint8_t* src, size_t srcN,
                                          const uint32_t* first, const int16_t* steps, size_t n) {
    size_t done = 0;  // source pixels premultiplied so far
    auto premultiplyTo = [&](size_t need) {
        for (; done < need && done + 8 <= srcN; done += 8) {
            // The source 256 pixels on is asked for as this stretch is read: with only the driver's requests
            // for whole rows a few rows ahead, these loads were still found waiting. A prefetch past the row's
            // end is only a hint and never faults.
            _mm_prefetch(reinterpret_cast<const char*>(src + 4 * done + 1024), _MM_HINT_T0);
            Premultiply8(wide + 4 * done, src + 4 * done);
        }
        if (done < need) {
            PremultiplyRowAvx2(wide + 4 * done, src + 4 * done, srcN - done);
            done = srcN;
        }
    };
    size_t i = 0;
    for (; i + kScaleBlock <= n; i += kScaleBlock, dst += 4 * kScaleBlock) {
        // The block reads pixels up to first[i + 15] + 1.
        premultiplyTo(std::min<size_t>(srcN, size_t(first[std::min(n, i + kScaleBlock + kPremultiplyLead) - 1]) + 2));
        Horizontal2Block16(dst, wide, first + i, steps + 4 * i);
    }
    premultiplyTo(srcN);
    Horizontal2BlockedTail(dst, wide, first, steps, i, n);
}

inline __m256i Unpremultiply(__m256i v) {
    const __m256i A = _mm256_shuffle_epi32(v, 0xFF);
    const __m256i num = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(v, 9), _mm256_slli_epi32(v, 1)), A);
    // 2 A, and 1 where A = 0 (whose colours are cleared below), so that no lane divides 0 by 0: a caller
    // may run with floating-point exceptions unmasked.
    const __m256i den = _mm256_max_epi32(_mm256_slli_epi32(A, 1), _mm256_set1_epi32(1));
    __m256i c = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(num), _mm256_cvtepi32_ps(den)));
    c = _mm256_andnot_si256(_mm256_cmpeq_epi32(A, _mm256_setzero_si256()), c);
    const __m256i alpha = _mm256_srli_epi32(_mm256_add_epi32(A, _mm256_set1_epi32(32)), 6);
    return _mm256_blend_epi32(c, alpha, 0x88);
}

// The bytes of eight pixels from their straight-from-the-vertical-pass values v (16-bit lanes, pixels 0 ... 3 in
// x0 and 4 ... 7 in x1), as the reference computes them: alpha byte (A + 32) >> 6 and colour byte
// c = (510 v + A) / (2 A), that is floor(t + 1/2) with t = 255 v / A.
//  - Eight opaque pixels (A = 16320): c is (v + 32) >> 6, as the alpha byte is.
//  - Otherwise, where every A is 0 or at least 256: one division per pixel, not per value, gives
//    R = trunc(16711680 / A) - 1 (the quotient E = 255 * 65536 / A is at most 65280 and correctly rounded, so
//    E - 2 < R < E), and c0 = floor(v R / 65536 + 1/2), which is (mulhi(2 v, R) + 1) >> 1. As v <= A,
//    0 <= t - v R / 65536 < 2 v / 65536 < 1/2, so c0 is c or c - 1. The remainder 510 v + A - 2 A c0 is
//    then below 4 A <= 65280, so it is exact in 16 bits, and c = c0 + 1 exactly where it is 2 A or more.
//    A = 0 gives 0.
//  - A block holding some 0 < A < 256 (R would not fit in 16 bits) divides every value (Unpremultiply).
// The rows hold wide pixels (colour <= alpha <= 16320, as the premultiply and horizontal passes make them).
DIB_SCALE_INLINE __m256i BytesOf8(__m256i x0, __m256i x1) {
    const __m256i alphaOfPixel = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6,
                                                  7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i a0 = _mm256_shuffle_epi8(x0, alphaOfPixel), a1 = _mm256_shuffle_epi8(x1, alphaOfPixel);
    const __m256i round = _mm256_set1_epi16(32);
    const __m256i opaque = _mm256_set1_epi16(16320);
    if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi16(a0, opaque), _mm256_cmpeq_epi16(a1, opaque))) == -1)
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(x0, round), 6),
                                                            _mm256_srli_epi16(_mm256_add_epi16(x1, round), 6)),
                                        0xD8);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i clear0 = _mm256_cmpeq_epi16(a0, zero), clear1 = _mm256_cmpeq_epi16(a1, zero);
    const __m256i below = _mm256_set1_epi16(256);
    const __m256i small = _mm256_or_si256(_mm256_andnot_si256(clear0, _mm256_cmpgt_epi16(below, a0)),
                                          _mm256_andnot_si256(clear1, _mm256_cmpgt_epi16(below, a1)));
    if (!_mm256_testz_si256(small, small)) {
        const __m256i p0 = Unpremultiply(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(x0)));
        const __m256i p1 = Unpremultiply(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(x0, 1)));
        const __m256i p2 = Unpremultiply(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(x1)));
        const __m256i p3 = Unpremultiply(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(x1, 1)));
        // Dwords of pixels 0 2 4 6 | 1 3 5 7 back in order.
        return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(_mm256_packs_epi32(p0, p1), _mm256_packs_epi32(p2, p3)),
                                           _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }
    if (_mm256_movemask_epi8(_mm256_and_si256(clear0, clear1)) == -1) return zero;  // eight transparent pixels
    // The alphas as dwords A0 A4 A1 A5 | A2 A6 A3 A7, and each pixel's R in the words of its values.
    const __m256i alphas = _mm256_blend_epi16(_mm256_srli_epi64(x0, 48), _mm256_srli_epi64(x1, 16), 0xCC);
    const __m256i r =
        _mm256_sub_epi32(_mm256_cvttps_epi32(
                             _mm256_div_ps(_mm256_set1_ps(16711680.0f),
                                           _mm256_cvtepi32_ps(_mm256_max_epi32(alphas, _mm256_set1_epi32(1))))),
                         _mm256_set1_epi32(1));
    const __m256i r0 = _mm256_shuffle_epi8(r, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9, 0, 1, 0,
                                                               1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9));
    const __m256i r1 = _mm256_shuffle_epi8(r, _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 12, 13, 12, 13, 12, 13, 12, 13,
                                                               4, 5, 4, 5, 4, 5, 4, 5, 12, 13, 12, 13, 12, 13, 12, 13));
    const __m256i times510 = _mm256_set1_epi16(510);
    auto colours = [&](__m256i x, __m256i a, __m256i rx, __m256i clear) {
        const __m256i c0 = _mm256_avg_epu16(_mm256_mulhi_epu16(_mm256_add_epi16(x, x), rx), zero);
        const __m256i twoA = _mm256_add_epi16(a, a);
        const __m256i rest =
            _mm256_sub_epi16(_mm256_add_epi16(_mm256_mullo_epi16(x, times510), a), _mm256_mullo_epi16(c0, twoA));
        const __m256i c = _mm256_sub_epi16(c0, _mm256_cmpeq_epi16(_mm256_max_epu16(rest, twoA), rest));
        const __m256i alpha = _mm256_srli_epi16(_mm256_add_epi16(x, round), 6);
        return _mm256_blend_epi16(_mm256_andnot_si256(clear, c), alpha, 0x88);
    };
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(colours(x0, a0, r0, clear0), colours(x1, a1, r1, clear1)),
                                    0xD8);
}

// Eight pixels' bytes to `to`: past the caches (non-temporal; `to` 32-byte aligned) or as usual.
template <bool Stream>
inline void Store8(uint8_t* to, __m256i bytes) {
    if (Stream) _mm256_stream_si256(reinterpret_cast<__m256i*>(to), bytes);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), bytes);
}

// Four pixels' values v (16-bit lanes, in order) from the vertical sums over `count` rows.
DIB_SCALE_INLINE __m256i VerticalValues4(const uint16_t* const* rows, const int16_t* weights, size_t count, size_t i) {
    const __m256i half = _mm256_set1_epi32(1 << (kScaleShift - 1));
    __m256i lo = half, hi = half;
    for (size_t k = 0; k < count; k += 2) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + 4 * i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + 4 * i));
        const __m256i w = _mm256_set1_epi32(WeightPairBits(weights + k));
        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));  // pixels i | i + 2
        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));  // pixels i + 1 | i + 3
    }
    return _mm256_packs_epi32(_mm256_srai_epi32(lo, kScaleShift), _mm256_srai_epi32(hi, kScaleShift));
}

// One pixel's bytes, the values divided one by one.
inline void OnePixel(uint8_t* to, const uint16_t* const* rows, const int16_t* weights, size_t count, size_t i) {
    __m128i lo = _mm_set1_epi32(1 << (kScaleShift - 1));
    for (size_t k = 0; k < count; k += 2) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k] + 4 * i));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k + 1] + 4 * i));
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_set1_epi32(WeightPairBits(weights + k))));
    }
    const __m256i p =
        Unpremultiply(_mm256_inserti128_si256(_mm256_setzero_si256(), _mm_srai_epi32(lo, kScaleShift), 0));
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(p), _mm256_castsi256_si128(p));
    const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    memcpy(to, &pixel, 4);
}

// Streamed, the pixels before the first 32-byte boundary of dst are written one by one.
template <bool Stream>
void VerticalRowAvx2T(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count, size_t n) {
    size_t i = 0;
    if (Stream)
        for (; i < n && (reinterpret_cast<uintptr_t>(dst + 4 * i) & 31); ++i)
            OnePixel(dst + 4 * i, rows, weights, count, i);
    if (count == 2 && weights[0] + weights[1] == kScaleOne && weights[1] < kScaleOne) {
        // Two rows whose weights sum to 16384 (enlarging): (w0 a + w1 b + 8192) >> 14 is
        // a + ((b - a) w1 + 8192) >> 14, which pmulhrsw gives exactly on 16-bit lanes with 2 w1 < 32768.
        const uint16_t* r0 = rows[0];
        const uint16_t* r1 = rows[1];
        const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(2 * weights[1]));
        auto lerp = [&](size_t at) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + at));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + at));
            return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), w));
        };
        for (; i + 8 <= n; i += 8) Store8<Stream>(dst + 4 * i, BytesOf8(lerp(4 * i), lerp(4 * i + 16)));
    }
    for (; i + 8 <= n; i += 8)
        Store8<Stream>(dst + 4 * i, BytesOf8(VerticalValues4(rows, weights, count, i),
                                             VerticalValues4(rows, weights, count, i + 4)));
    if (Stream) _mm_sfence();  // the streamed stores are seen before any later store
    for (; i < n; ++i) OnePixel(dst + 4 * i, rows, weights, count, i);
}

void VerticalRowAvx2(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count, size_t n) {
    VerticalRowAvx2T<false>(dst, rows, weights, count, n);
}
void VerticalRowStreamAvx2(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count, size_t n) {
    if (reinterpret_cast<uintptr_t>(dst) & 3) VerticalRowAvx2T<false>(dst, rows, weights, count, n);
    else VerticalRowAvx2T<true>(dst, rows, weights, count, n);
}

// The bytes of a block of 16 pixels from the values v of its channels (16-bit lanes in the blocked order),
// written to `to` (64 bytes) in pixel order. The arithmetic of BytesOf8 on whole channels, so that each
// pixel's R is worked out once and no lane is spent on alpha: c1 = c0 + 1 is (mulhi(2 v, R) + 3) >> 1, and
// s = 510 v + A - 2 A c1 lies in [-2 A, 2 A), exact in signed 16 bits, so that c = c1 - 1 exactly where s is
// negative. A = 0 takes 1 for 2 A in s, which makes s = -1 and c = 0.
template <bool Stream>
DIB_SCALE_INLINE void Bytes16(uint8_t* to, __m256i b, __m256i g, __m256i r, __m256i a) {
    const __m256i round = _mm256_set1_epi16(32);
    __m256i cb, cg, cr;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(a, _mm256_set1_epi16(16320))) == -1) {
        // Opaque: c is (v + 32) >> 6, as the alpha byte is.
        cb = _mm256_srli_epi16(_mm256_add_epi16(b, round), 6);
        cg = _mm256_srli_epi16(_mm256_add_epi16(g, round), 6);
        cr = _mm256_srli_epi16(_mm256_add_epi16(r, round), 6);
    } else if (_mm256_testz_si256(a, a)) {
        cb = cg = cr = _mm256_setzero_si256();  // transparent: every value is 0
    } else if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_max_epu16(_mm256_sub_epi16(a, _mm256_set1_epi16(1)),
                                                                        _mm256_set1_epi16(254)),
                                                       _mm256_set1_epi16(254)))) {
        // Some 0 < A < 256, where R would not fit in 16 bits: every value divided on its own.
        alignas(32) uint16_t v[4][16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[0]), b);
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[1]), g);
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[2]), r);
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[3]), a);
        alignas(32) uint16_t c[3][16];
        for (size_t k = 0; k < 16; ++k)
            for (size_t ch = 0; ch < 3; ++ch)
                c[ch][k] =
                    v[3][k] ? static_cast<uint16_t>(std::min(255, (510 * v[ch][k] + v[3][k]) / (2 * v[3][k]))) : 0;
        cb = _mm256_load_si256(reinterpret_cast<const __m256i*>(c[0]));
        cg = _mm256_load_si256(reinterpret_cast<const __m256i*>(c[1]));
        cr = _mm256_load_si256(reinterpret_cast<const __m256i*>(c[2]));
    } else {
        const __m256i one = _mm256_set1_epi32(1);
        const __m256 e = _mm256_set1_ps(16711680.0f);
        // R of the even and of the odd pixels in 32-bit lanes, put back together without a shuffle. A = 0 (whose
        // colours come out 0 whatever R is) divides by 1 and keeps the low 16 bits, 65535, of its R.
        const __m256i low = _mm256_set1_epi32(0xFFFF);
        auto reciprocal = [&](__m256i alphas) {
            const __m256i wide = _mm256_max_epi32(alphas, one);
            return _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_div_ps(e, _mm256_cvtepi32_ps(wide))), one);
        };
        const __m256i rcp = _mm256_or_si256(_mm256_and_si256(reciprocal(_mm256_and_si256(a, low)), low),
                                            _mm256_slli_epi32(reciprocal(_mm256_srli_epi32(a, 16)), 16));
        const __m256i twoA = _mm256_max_epu16(_mm256_add_epi16(a, a), _mm256_set1_epi16(1));
        const __m256i two = _mm256_set1_epi16(2), times255 = _mm256_set1_epi16(255);
        auto colour = [&](__m256i v) {
            const __m256i v2 = _mm256_add_epi16(v, v);
            const __m256i c1 = _mm256_avg_epu16(_mm256_mulhi_epu16(v2, rcp), two);
            const __m256i rest =
                _mm256_sub_epi16(_mm256_add_epi16(_mm256_mullo_epi16(v2, times255), a), _mm256_mullo_epi16(c1, twoA));
            return _mm256_add_epi16(c1, _mm256_srai_epi16(rest, 15));
        };
        cb = colour(b);
        cg = colour(g);
        cr = colour(r);
    }
    const __m256i ca = _mm256_srli_epi16(_mm256_add_epi16(a, round), 6);
    const __m256i br = _mm256_packus_epi16(cb, cr), ga = _mm256_packus_epi16(cg, ca);
    const __m256i x = _mm256_unpacklo_epi8(br, ga), y = _mm256_unpackhi_epi8(br, ga);  // B G and R A pairs
    // Pixels 0 1 4 5 | 2 3 6 7 and 8 9 12 13 | 10 11 14 15, put in order.
    const __m256i lo = _mm256_permute4x64_epi64(_mm256_unpacklo_epi16(x, y), 0xD8);
    const __m256i hi = _mm256_permute4x64_epi64(_mm256_unpackhi_epi16(x, y), 0xD8);
    if (Stream) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to), lo);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to + 32), hi);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), hi);
    }
}

// One channel of a block: the vertical sums over `count` rows, at values offset `at` of each row.
DIB_SCALE_INLINE __m256i BlockedChannel(const uint16_t* const* rows, const int16_t* weights, size_t count, size_t at) {
    const __m256i half = _mm256_set1_epi32(1 << (kScaleShift - 1));
    __m256i lo = half, hi = half;
    for (size_t k = 0; k < count; k += 2) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + at));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + at));
        const __m256i w = _mm256_set1_epi32(WeightPairBits(weights + k));
        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), w));
        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), w));
    }
    return _mm256_packs_epi32(_mm256_srai_epi32(lo, kScaleShift), _mm256_srai_epi32(hi, kScaleShift));
}

// The vertical pass on rows in the blocked layout. The last, partial block is made in a buffer and copied.
template <bool Stream>
void VerticalRowBlockedAvx2T(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count,
                             size_t n) {
    const size_t whole = n / kScaleBlock * kScaleBlock;
    alignas(32) uint8_t last[4 * kScaleBlock];
    if (count == 2 && weights[0] + weights[1] == kScaleOne && weights[1] < kScaleOne) {
        // (w0 a + w1 b + 8192) >> 14 as a + pmulhrsw(b - a, 2 w1), as in VerticalRowAvx2T.
        const uint16_t* r0 = rows[0];
        const uint16_t* r1 = rows[1];
        const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(2 * weights[1]));
        auto lerp = [&](size_t at) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + at));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + at));
            return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), w));
        };
        size_t i = 0;
        for (; i < whole; i += kScaleBlock)
            Bytes16<Stream>(dst + 4 * i, lerp(4 * i), lerp(4 * i + 16), lerp(4 * i + 32), lerp(4 * i + 48));
        if (whole < n) Bytes16<false>(last, lerp(4 * i), lerp(4 * i + 16), lerp(4 * i + 32), lerp(4 * i + 48));
    } else {
        auto channel = [&](size_t at) { return BlockedChannel(rows, weights, count, at); };
        size_t i = 0;
        for (; i < whole; i += kScaleBlock)
            Bytes16<Stream>(dst + 4 * i, channel(4 * i), channel(4 * i + 16), channel(4 * i + 32), channel(4 * i + 48));
        if (whole < n)
            Bytes16<false>(last, channel(4 * i), channel(4 * i + 16), channel(4 * i + 32), channel(4 * i + 48));
    }
    if (Stream) _mm_sfence();  // the streamed stores are seen before any later store
    if (whole < n) memcpy(dst + 4 * whole, last, 4 * (n - whole));
}

void VerticalRowBlockedAvx2(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count, size_t n) {
    VerticalRowBlockedAvx2T<false>(dst, rows, weights, count, n);
}
void VerticalRowBlockedStreamAvx2(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count,
                                  size_t n) {
    if (reinterpret_cast<uintptr_t>(dst) & 31) VerticalRowBlockedAvx2T<false>(dst, rows, weights, count, n);
    else VerticalRowBlockedAvx2T<true>(dst, rows, weights, count, n);
}

const ScaleKernels kAvx2 = {"avx2",
                            PremultiplyRowAvx2,
                            HorizontalRowAvx2,
                            Horizontal2RowAvx2,
                            VerticalRowAvx2,
                            VerticalRowStreamAvx2,
                            Horizontal2RowBlockedAvx2,
                            VerticalRowBlockedAvx2,
                            VerticalRowBlockedStreamAvx2,
                            PremultiplyHorizontal2RowBlockedAvx2};

}  // namespace

const ScaleKernels* Avx2ScaleKernelSet() { return &kAvx2; }
#elif defined(DIB_SCALE_HAVE_X86)
const ScaleKernels* Avx2ScaleKernelSet() { return nullptr; }
#endif

}  // namespace scale
}  // namespace DibNS
