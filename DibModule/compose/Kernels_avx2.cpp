// AVX2 row kernels: eight pixels per step in 16-bit lanes, exactly the bytes of the reference in
// Kernels.cpp (see the identities in Kernels.h). Tails shorter than a vector use masked loads and
// stores, which touch no byte outside the row.
#include "compose/Kernels.h"

#if defined(DIB_COMPOSE_HAVE_X86) && (defined(__AVX2__) || defined(_MSC_VER))
#define DIB_COMPOSE_AVX2 1
#include <immintrin.h>
#endif

#include <cstring>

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
inline void StoreTail(uint8_t* p, __m256i mask, __m256i v) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, v);
}

inline __m256i AlphaMask() { return _mm256_set1_epi32(static_cast<int>(0xFF000000u)); }

// Eight pixels: s * a / 255 + d * (255 - a) / 255 per colour byte, alpha 255. Each term is one
// pmulhuw (Kernels.h, MulDiv255): the even bytes (B, R) and the odd bytes (G, A) of every pixel are
// taken as 256 * x + 1 in 16-bit lanes where they stand, so nothing is unpacked or packed, and one
// byte shuffle makes the multipliers 257 * a.
inline __m256i AlphaBlock(__m256i s, __m256i d) {
    const __m256i spreadAlpha = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,  //
                                                 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i highBytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i ms = _mm256_shuffle_epi8(s, spreadAlpha);          // 257 * a in both lanes of a pixel
    const __m256i md = _mm256_xor_si256(ms, _mm256_set1_epi32(-1));  // 65535 - 257 * a = 257 * (255 - a)
    const __m256i sEven = _mm256_or_si256(_mm256_slli_epi16(s, 8), one);
    const __m256i dEven = _mm256_or_si256(_mm256_slli_epi16(d, 8), one);
    const __m256i sOdd = _mm256_or_si256(_mm256_and_si256(s, highBytes), one);
    const __m256i dOdd = _mm256_or_si256(_mm256_and_si256(d, highBytes), one);
    // A product's high byte is its term; the odd terms stay in the high byte where they belong.
    const __m256i even = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(sEven, ms), 8),
                                          _mm256_srli_epi16(_mm256_mulhi_epu16(dEven, md), 8));
    const __m256i odd = _mm256_add_epi16(_mm256_and_si256(_mm256_mulhi_epu16(sOdd, ms), highBytes),
                                         _mm256_and_si256(_mm256_mulhi_epu16(dOdd, md), highBytes));
    return _mm256_or_si256(_mm256_or_si256(even, odd), AlphaMask());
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

// Eight pixels: d * (255 - o) / 255 + s * o / 255 per colour byte, alpha 255, with the multipliers
// 257 * o + 1 and 257 * (255 - o) + 1 (Kernels.h, ScaleBy255ths), the bytes multiplied where they stand:
// the even bytes (B, R) under a mask, and the odd bytes (G, A) as 256 * x, whose product's high byte is
// the term (its low byte is cut off by the blend). No sum of two terms exceeds 255, so the odd terms add
// as bytes and no carry leaves their byte; nothing is unpacked, packed or permuted.
inline __m256i BlendBlock(__m256i s, __m256i d, __m256i ms, __m256i md) {
    const __m256i evenBytes = _mm256_set1_epi16(0x00FF), oddBytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i even = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_and_si256(d, evenBytes), md),
                                          _mm256_mulhi_epu16(_mm256_and_si256(s, evenBytes), ms));
    const __m256i odd = _mm256_add_epi8(_mm256_mulhi_epu16(_mm256_and_si256(d, oddBytes), md),
                                        _mm256_mulhi_epu16(_mm256_and_si256(s, oddBytes), ms));
    return _mm256_or_si256(_mm256_blendv_epi8(even, odd, oddBytes), AlphaMask());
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
    const __m256i gray = _mm256_mulhi_epu16(sum, _mm256_set1_epi16(21846));                         // byte 0: sum / 3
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

inline void StoreAligned(uint8_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }

// Rows under one vector: two overlapping moves of the largest size that fits (bytes is 4, 8, .., 28).
inline void CopyShort(uint8_t* dst, const uint8_t* src, size_t bytes) {
    if (bytes >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + bytes - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + bytes - 16), b);
    } else if (bytes >= 8) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + bytes - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), a);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + bytes - 8), b);
    } else if (bytes >= 4) {
        _mm_storeu_si32(dst, _mm_loadu_si32(src));
    }
}

// At least one vector: the loop shared with softgdi (rowcopy/RowCopy.h).
inline void CopyLong(uint8_t* dst, const uint8_t* src, size_t bytes) { dibrowcopy::CopyLongAvx2(dst, src, bytes); }

void CopyLoop(uint8_t* dst, const uint8_t* src, size_t n) {
    if (n < 8) {
        CopyShort(dst, src, n * 4);
    } else {
        CopyLong(dst, src, n * 4);
    }
}

// The loop where it beats memcpy (rowcopy/RowCopy.h), memcpy elsewhere.
void CopyRowAvx2(uint8_t* dst, const uint8_t* src, size_t n) {
    if (dibrowcopy::OwnLoopTakes(dst, src, n * 4)) {
        CopyLoop(dst, src, n);
    } else {
        memcpy(dst, src, n * 4);
    }
}

// Every piece through the row copy, inlined here: where that copy is the vector loop (the Windows
// builds, whose C runtime makes a call per short piece cost more than the piece), a tiled row costs
// one call instead of one per tile.
void TileRowAvx2(uint8_t* dst, const uint8_t* tile, size_t period, size_t phase, size_t n) {
    TileRowBy(CopyRowAvx2, dst, tile, period, phase, n);
}

const ComposeKernels kAvx2Kernels = {"avx2", AlphaRowAvx2, BlendRowAvx2, GrayRowAvx2, CopyRowAvx2, TileRowAvx2};

}  // namespace

const ComposeKernels* Avx2KernelSet() { return &kAvx2Kernels; }
CopyRowFn Avx2CopyLoop() { return CopyLoop; }
#elif defined(DIB_COMPOSE_HAVE_X86)
const ComposeKernels* Avx2KernelSet() { return nullptr; }
CopyRowFn Avx2CopyLoop() { return nullptr; }
#endif

}  // namespace compose
}  // namespace DibNS
