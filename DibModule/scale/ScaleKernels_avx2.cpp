// AVX2 resampling kernels: the SSE2 arithmetic (see ScaleKernels_sse2.cpp for why the division is exact)
// on twice as many pixels per step; the bytes of the reference in ScaleKernels.cpp.
#include "scale/ScaleKernels.h"

#if defined(DIB_SCALE_HAVE_X86) && (defined(__AVX2__) || defined(_MSC_VER))
#define DIB_SCALE_AVX2 1
#include <immintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace DibNS {
namespace scale {

#if defined(DIB_SCALE_AVX2)
namespace {

// Four straight pixels (16 bytes) to wide values.
inline __m256i Premultiply4(__m128i bytes) {
    const __m256i x = _mm256_cvtepu8_epi16(bytes);
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xFF), 0xFF);
    const __m256i colour = _mm256_mulhi_epu16(_mm256_mullo_epi16(x, a), _mm256_set1_epi16(16449));
    const __m256i alphaLanes = _mm256_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull));
    return _mm256_blendv_epi8(colour, _mm256_slli_epi16(a, 6), alphaLanes);
}

void PremultiplyRowAvx2(uint16_t* dst, const uint8_t* src, size_t n) {
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        __m256i lo, hi;
        if (_mm256_testc_si256(bytes, alphaBytes)) {
            // Eight opaque pixels: every value is its byte times 64.
            lo = _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)), 6);
            hi = _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)), 6);
        } else {
            lo = Premultiply4(_mm256_castsi256_si128(bytes));
            hi = Premultiply4(_mm256_extracti128_si256(bytes, 1));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i + 16), hi);
    }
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

void Horizontal2RowAvx2(uint16_t* dst, const uint16_t* src, const uint32_t* first, const uint32_t* pairs, size_t n) {
    const __m256i half = _mm256_set1_epi32(1 << (kScaleShift - 1));
    const __m256i even = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2), odd = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256i w = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + i)));
        const __m256i a = _mm256_madd_epi16(PixelPairs(src + static_cast<size_t>(first[i]) * 4,
                                                       src + static_cast<size_t>(first[i + 2]) * 4),
                                            _mm256_permutevar8x32_epi32(w, even));
        const __m256i b = _mm256_madd_epi16(PixelPairs(src + static_cast<size_t>(first[i + 1]) * 4,
                                                       src + static_cast<size_t>(first[i + 3]) * 4),
                                            _mm256_permutevar8x32_epi32(w, odd));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                            _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(a, half), kScaleShift),
                                               _mm256_srai_epi32(_mm256_add_epi32(b, half), kScaleShift)));
    }
    for (; i < n; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + static_cast<size_t>(first[i]) * 4));
        const __m128i sum =
            _mm_madd_epi16(_mm_unpacklo_epi16(x, _mm_srli_si128(x, 8)), _mm_set1_epi32(static_cast<int>(pairs[i])));
        const __m128i v = _mm_srai_epi32(_mm_add_epi32(sum, _mm256_castsi256_si128(half)), kScaleShift);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packs_epi32(v, v));
    }
}

inline __m256i Unpremultiply(__m256i v) {
    const __m256i A = _mm256_shuffle_epi32(v, 0xFF);
    const __m256i num = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(v, 9), _mm256_slli_epi32(v, 1)), A);
    const __m256i den = _mm256_slli_epi32(A, 1);
    __m256i c = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(num), _mm256_cvtepi32_ps(den)));
    c = _mm256_andnot_si256(_mm256_cmpeq_epi32(A, _mm256_setzero_si256()), c);
    const __m256i alpha = _mm256_srli_epi32(_mm256_add_epi32(A, _mm256_set1_epi32(32)), 6);
    return _mm256_blend_epi32(c, alpha, 0x88);
}

// The bytes of four pixels from their vertical sums (rounding term included): lo holds pixels 0 | 2 and hi
// pixels 1 | 3, four 32-bit values each, so v = sum >> 14. Four opaque pixels (A = 16320, that is
// sum_A >= 16320 << 14): (510 v + A) / (2 A) is (v + 32) >> 6, as the alpha byte is, which is
// (sum + (32 << 14)) >> 20 in one step.
inline __m128i BytesOfSums4(__m256i lo, __m256i hi) {
    const __m256i opaqueFrom = _mm256_set1_epi32((16320 << kScaleShift) - 1);
    __m256i words;
    if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpgt_epi32(_mm256_shuffle_epi32(lo, 0xFF), opaqueFrom),
                                              _mm256_cmpgt_epi32(_mm256_shuffle_epi32(hi, 0xFF), opaqueFrom))) == -1) {
        const __m256i round = _mm256_set1_epi32(32 << kScaleShift);
        words = _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(lo, round), kScaleShift + 6),
                                   _mm256_srli_epi32(_mm256_add_epi32(hi, round), kScaleShift + 6));
    } else {
        const __m256i v0 = _mm256_srai_epi32(lo, kScaleShift), v1 = _mm256_srai_epi32(hi, kScaleShift);
        if (_mm256_testz_si256(_mm256_or_si256(v0, v1), _mm256_or_si256(v0, v1)))
            words = _mm256_setzero_si256();  // four transparent pixels: A = 0, so every value is 0
        else words = _mm256_packs_epi32(Unpremultiply(v0), Unpremultiply(v1));
    }
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08));
}

// Four pixels' bytes to `to`: past the caches (non-temporal; `to` 16-byte aligned) or as usual.
template <bool Stream>
inline void Store4(uint8_t* to, __m128i bytes) {
    if (Stream) _mm_stream_si128(reinterpret_cast<__m128i*>(to), bytes);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
}

template <bool Stream>
void VerticalRowAvx2T(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count, size_t n) {
    const __m256i half = _mm256_set1_epi32(1 << (kScaleShift - 1));
    size_t i = 0;
    if (count == 2) {
        // Enlarging: two rows, one weight pair for the whole row.
        const uint16_t* r0 = rows[0];
        const uint16_t* r1 = rows[1];
        const __m256i w = _mm256_set1_epi32(WeightPairBits(weights));
        for (; i + 4 <= n; i += 4) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 4 * i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + 4 * i));
            const __m256i lo = _mm256_add_epi32(half, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
            const __m256i hi = _mm256_add_epi32(half, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
            Store4<Stream>(dst + 4 * i, BytesOfSums4(lo, hi));
        }
    }
    for (; i + 4 <= n; i += 4) {
        __m256i lo = half, hi = half;
        for (size_t k = 0; k < count; k += 2) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + 4 * i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + 4 * i));
            const __m256i w = _mm256_set1_epi32(WeightPairBits(weights + k));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));  // pixels i | i + 2
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));  // pixels i + 1 | i + 3
        }
        Store4<Stream>(dst + 4 * i, BytesOfSums4(lo, hi));
    }
    if (Stream) _mm_sfence();  // the streamed stores are seen before any later store
    for (; i < n; ++i) {
        __m128i lo = _mm_set1_epi32(1 << (kScaleShift - 1));
        for (size_t k = 0; k < count; k += 2) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k] + 4 * i));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k + 1] + 4 * i));
            lo = _mm_add_epi32(lo,
                               _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_set1_epi32(WeightPairBits(weights + k))));
        }
        const __m256i p =
            Unpremultiply(_mm256_inserti128_si256(_mm256_setzero_si256(), _mm_srai_epi32(lo, kScaleShift), 0));
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(p), _mm256_castsi256_si128(p));
        const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        memcpy(dst + 4 * i, &pixel, 4);
    }
}

void VerticalRowAvx2(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count, size_t n) {
    VerticalRowAvx2T<false>(dst, rows, weights, count, n);
}
void VerticalRowStreamAvx2(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count, size_t n) {
    if (reinterpret_cast<uintptr_t>(dst) & 15) VerticalRowAvx2T<false>(dst, rows, weights, count, n);
    else VerticalRowAvx2T<true>(dst, rows, weights, count, n);
}

const ScaleKernels kAvx2 = {"avx2",          PremultiplyRowAvx2,   HorizontalRowAvx2, Horizontal2RowAvx2,
                            VerticalRowAvx2, VerticalRowStreamAvx2};

}  // namespace

const ScaleKernels* Avx2ScaleKernelSet() { return &kAvx2; }
#elif defined(DIB_SCALE_HAVE_X86)
const ScaleKernels* Avx2ScaleKernelSet() { return nullptr; }
#endif

}  // namespace scale
}  // namespace DibNS
