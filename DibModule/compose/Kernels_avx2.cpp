// AVX2 row kernels: eight pixels per step in 16-bit lanes, exactly the bytes of the reference in
// Kernels.cpp (see the identities in Kernels.h). Tails shorter than a vector use masked loads and
// stores, which touch no byte outside the row.
#include "compose/Kernels.h"

#if defined(DIB_COMPOSE_HAVE_X86) && (defined(__AVX2__) || defined(_MSC_VER))
#define DIB_COMPOSE_AVX2 1
#include <immintrin.h>
#endif

namespace DibNS {
namespace compose {

#if defined(DIB_COMPOSE_AVX2)
namespace {

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Lanes of the first `count` pixels of a vector (count 0..7) for the masked tail.
inline __m256i TailMask(size_t count) {
    const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), index);
}
inline __m256i LoadTail(const uint8_t* p, __m256i mask) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
}
inline void StoreTail(uint8_t* p, __m256i mask, __m256i v) { _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, v); }

inline __m256i AlphaMask() { return _mm256_set1_epi32(static_cast<int>(0xFF000000u)); }

// x / 255 in each 16-bit lane, x <= 255 * 255.
inline __m256i Div255Lanes(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Eight pixels: s * a / 255 + d * (255 - a) / 255 per colour byte, alpha 255.
inline __m256i AlphaBlock(__m256i s, __m256i d) {
    const __m256i zero = _mm256_setzero_si256();
    // Each pixel's alpha byte spread over its four 16-bit lanes, for the pixels unpacklo / unpackhi take.
    const __m256i alphaLo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1,  //
                                             3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i alphaHi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1,  //
                                             11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m256i ff = _mm256_set1_epi16(0xFF);
    const __m256i aLo = _mm256_shuffle_epi8(s, alphaLo);
    const __m256i aHi = _mm256_shuffle_epi8(s, alphaHi);
    const __m256i lo = _mm256_add_epi16(Div255Lanes(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), aLo)),
                                        Div255Lanes(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_xor_si256(aLo, ff))));
    const __m256i hi = _mm256_add_epi16(Div255Lanes(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), aHi)),
                                        Div255Lanes(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_xor_si256(aHi, ff))));
    return _mm256_or_si256(_mm256_packus_epi16(lo, hi), AlphaMask());
}

void AlphaRowAvx2(uint8_t* dst, const uint8_t* src, size_t n) {
    const __m256i alphaMask = AlphaMask();
    size_t i = 0;
    for (; i + 8 <= n; i += 8, dst += 32, src += 32) {
        const __m256i s = Load(src);
        // Opaque and transparent blocks, most of a user-interface image: the source itself, or the
        // target made opaque, are the exact results there.
        if (_mm256_testc_si256(s, alphaMask)) {
            Store(dst, s);
            continue;
        }
        const __m256i d = Load(dst);
        if (_mm256_testz_si256(s, alphaMask)) {
            Store(dst, _mm256_or_si256(d, alphaMask));
            continue;
        }
        Store(dst, AlphaBlock(s, d));
    }
    if (i < n) {
        const __m256i mask = TailMask(n - i);
        StoreTail(dst, mask, AlphaBlock(LoadTail(src, mask), LoadTail(dst, mask)));
    }
}

inline __m256i BlendBlock(__m256i s, __m256i d, __m256i ms, __m256i md) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(d, zero), md),
                                        _mm256_mulhi_epu16(_mm256_unpacklo_epi8(s, zero), ms));
    const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(d, zero), md),
                                        _mm256_mulhi_epu16(_mm256_unpackhi_epi8(s, zero), ms));
    return _mm256_or_si256(_mm256_packus_epi16(lo, hi), AlphaMask());
}

void BlendRowAvx2(uint8_t* dst, const uint8_t* src, size_t n, unsigned opacity) {
    const __m256i alphaMask = AlphaMask();
    if (opacity == 0 || opacity == 255) {
        // The factor 255 has no 16-bit multiplier; the exact results are plain copies here.
        const uint8_t* from = opacity ? src : dst;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) Store(dst + 4 * i, _mm256_or_si256(Load(from + 4 * i), alphaMask));
        if (i < n) {
            const __m256i mask = TailMask(n - i);
            StoreTail(dst + 4 * i, mask, _mm256_or_si256(LoadTail(from + 4 * i, mask), alphaMask));
        }
        return;
    }
    const __m256i ms = _mm256_set1_epi16(static_cast<short>(257 * opacity + 1));
    const __m256i md = _mm256_set1_epi16(static_cast<short>(257 * (255 - opacity) + 1));
    size_t i = 0;
    for (; i + 8 <= n; i += 8, dst += 32, src += 32) Store(dst, BlendBlock(Load(src), Load(dst), ms, md));
    if (i < n) {
        const __m256i mask = TailMask(n - i);
        StoreTail(dst, mask, BlendBlock(LoadTail(src, mask), LoadTail(dst, mask), ms, md));
    }
}

inline __m256i GrayBlock(__m256i s) {
    const __m256i weights = _mm256_set1_epi32(0x00010101);  // bytes B, G, R weighted 1, A weighted 0
    const __m256i sum = _mm256_madd_epi16(_mm256_maddubs_epi16(s, weights), _mm256_set1_epi16(1));
    const __m256i gray = _mm256_mulhi_epu16(sum, _mm256_set1_epi16(21846));  // byte 0: sum / 3
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1,  //
                                            0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    return _mm256_or_si256(_mm256_shuffle_epi8(gray, spread), _mm256_and_si256(s, AlphaMask()));
}

void GrayRowAvx2(uint8_t* dst, const uint8_t* src, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8, dst += 32, src += 32) Store(dst, GrayBlock(Load(src)));
    if (i < n) {
        const __m256i mask = TailMask(n - i);
        StoreTail(dst, mask, GrayBlock(LoadTail(src, mask)));
    }
}

const ComposeKernels kAvx2Kernels = {"avx2", AlphaRowAvx2, BlendRowAvx2, GrayRowAvx2};

}  // namespace

const ComposeKernels* Avx2KernelSet() { return &kAvx2Kernels; }
#elif defined(DIB_COMPOSE_HAVE_X86)
const ComposeKernels* Avx2KernelSet() { return nullptr; }
#endif

}  // namespace compose
}  // namespace DibNS
