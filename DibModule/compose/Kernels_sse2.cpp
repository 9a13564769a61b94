// SSE2 row kernels: four pixels per step in 16-bit lanes, exactly the bytes of the reference in
// Kernels.cpp (see the identities in Kernels.h). Tails shorter than a vector run the reference.
#include "compose/Kernels.h"

#if defined(DIB_COMPOSE_HAVE_X86) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define DIB_COMPOSE_SSE2 1
#include <emmintrin.h>
#endif

#include <cstring>

namespace DibNS {
namespace compose {

#if defined(DIB_COMPOSE_SSE2)
namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four pixels: s * a / 255 + d * (255 - a) / 255 per colour byte, alpha 255. Each term is one
// pmulhuw (Kernels.h, MulDiv255): the even bytes (B, R) and the odd bytes (G, A) of every pixel are
// taken as 256 * x + 1 in 16-bit lanes where they stand, so nothing is unpacked or packed.
inline __m128i AlphaBlock(__m128i s, __m128i d) {
    const __m128i one = _mm_set1_epi16(1);
    const __m128i highBytes = _mm_set1_epi16(static_cast<short>(0xFF00));
    __m128i ms = _mm_srli_epi32(s, 24);  // 257 * a in both lanes of a pixel
    ms = _mm_or_si128(ms, _mm_slli_epi32(ms, 8));
    ms = _mm_or_si128(ms, _mm_slli_epi32(ms, 16));
    const __m128i md = _mm_xor_si128(ms, _mm_set1_epi32(-1));  // 65535 - 257 * a = 257 * (255 - a)
    const __m128i sEven = _mm_or_si128(_mm_slli_epi16(s, 8), one);
    const __m128i dEven = _mm_or_si128(_mm_slli_epi16(d, 8), one);
    const __m128i sOdd = _mm_or_si128(_mm_and_si128(s, highBytes), one);
    const __m128i dOdd = _mm_or_si128(_mm_and_si128(d, highBytes), one);
    // A product's high byte is its term; the odd terms stay in the high byte where they belong.
    const __m128i even =
        _mm_add_epi16(_mm_srli_epi16(_mm_mulhi_epu16(sEven, ms), 8), _mm_srli_epi16(_mm_mulhi_epu16(dEven, md), 8));
    const __m128i odd = _mm_add_epi16(_mm_and_si128(_mm_mulhi_epu16(sOdd, ms), highBytes),
                                      _mm_and_si128(_mm_mulhi_epu16(dOdd, md), highBytes));
    return _mm_or_si128(_mm_or_si128(even, odd), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

void AlphaRowSse2(uint8_t* dst, const uint8_t* src, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= n; i += 4, dst += 16, src += 16) {
        const __m128i s = Load(src);
        const __m128i sa = _mm_and_si128(s, alphaMask);
        // Opaque and transparent blocks, most of a user-interface image: the source itself, or the
        // target made opaque, are the exact results there.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaMask)) == 0xFFFF) {
            Store(dst, s);
            continue;
        }
        const __m128i d = Load(dst);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF) {
            Store(dst, _mm_or_si128(d, alphaMask));
            continue;
        }
        Store(dst, AlphaBlock(s, d));
    }
    kScalarKernels.alphaRow(dst, src, n - i);
}

void BlendRowSse2(uint8_t* dst, const uint8_t* src, size_t n, unsigned opacity) {
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    if (opacity == 0 || opacity == 255) {
        // The factor 255 has no 16-bit multiplier; the exact results are plain copies here.
        for (; i + 4 <= n; i += 4, dst += 16, src += 16) Store(dst, _mm_or_si128(Load(opacity ? src : dst), alphaMask));
    } else {
        // The even bytes (B, R) in place under a mask, the odd bytes (G, A) shifted down and back: no
        // sum exceeds 255, so nothing is unpacked or packed.
        const __m128i ms = _mm_set1_epi16(static_cast<short>(257 * opacity + 1));
        const __m128i md = _mm_set1_epi16(static_cast<short>(257 * (255 - opacity) + 1));
        const __m128i evenBytes = _mm_set1_epi16(0x00FF);
        for (; i + 4 <= n; i += 4, dst += 16, src += 16) {
            const __m128i s = Load(src);
            const __m128i d = Load(dst);
            const __m128i even = _mm_add_epi16(_mm_mulhi_epu16(_mm_and_si128(d, evenBytes), md),
                                               _mm_mulhi_epu16(_mm_and_si128(s, evenBytes), ms));
            const __m128i odd =
                _mm_add_epi16(_mm_mulhi_epu16(_mm_srli_epi16(d, 8), md), _mm_mulhi_epu16(_mm_srli_epi16(s, 8), ms));
            Store(dst, _mm_or_si128(_mm_or_si128(even, _mm_slli_epi16(odd, 8)), alphaMask));
        }
    }
    kScalarKernels.blendRow(dst, src, n - i, opacity);
}

void GrayRowSse2(uint8_t* dst, const uint8_t* src, size_t n) {
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i evenBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i ones = _mm_set1_epi32(0x00010001);  // B + R from the words (B, R)
    const __m128i low = _mm_set1_epi32(0x00000001);   // G alone from the words (G, A)
    size_t i = 0;
    for (; i + 4 <= n; i += 4, dst += 16, src += 16) {
        const __m128i s = Load(src);
        const __m128i sum =
            _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(s, evenBytes), ones), _mm_madd_epi16(_mm_srli_epi16(s, 8), low));
        const __m128i gray = _mm_mulhi_epu16(sum, _mm_set1_epi16(21846));  // low word: sum / 3; high word 0
        const __m128i bgr = _mm_or_si128(_mm_or_si128(gray, _mm_slli_epi32(gray, 8)), _mm_slli_epi32(gray, 16));
        Store(dst, _mm_or_si128(bgr, _mm_and_si128(s, alphaMask)));
    }
    kScalarKernels.grayRow(dst, src, n - i);
}

inline void StoreAligned(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// As the AVX2 copy (rowcopy/RowCopy.h) with 16-byte vectors: unaligned first and last vectors, aligned
// stores between them; forward in blocks of 64 bytes, each loaded before the block before it is stored,
// where the target lies up to 64 bytes past the source modulo 4096 (or 2048 and more past it), and
// backward from 65 to 2047 bytes past it, so that loads keep clear of stores in flight modulo 4096.
void CopyLong(uint8_t* dst, const uint8_t* src, size_t bytes) {
    const __m128i head = Load(src), tail = Load(src + bytes - 16);
    const size_t begin = 16 - (reinterpret_cast<uintptr_t>(dst) & 15);
    const size_t end = bytes - (reinterpret_cast<uintptr_t>(dst + bytes) & 15);
    const size_t distance = dibrowcopy::Distance4K(dst, src);
    if (distance > 64 && distance < 2048) {
        size_t i = end;
        for (; i >= begin + 64; i -= 64) {
            const __m128i a = Load(src + i - 64), b = Load(src + i - 48), c = Load(src + i - 32),
                          d = Load(src + i - 16);
            StoreAligned(dst + i - 16, d);
            StoreAligned(dst + i - 32, c);
            StoreAligned(dst + i - 48, b);
            StoreAligned(dst + i - 64, a);
        }
        for (; i >= begin + 16; i -= 16) StoreAligned(dst + i - 16, Load(src + i - 16));
    } else {
        size_t i = begin;
        if (i + 64 <= end) {
            __m128i a = Load(src + i), b = Load(src + i + 16), c = Load(src + i + 32), d = Load(src + i + 48);
            for (; i + 128 <= end; i += 64) {
                const __m128i e = Load(src + i + 64), f = Load(src + i + 80), g = Load(src + i + 96),
                              h = Load(src + i + 112);
                StoreAligned(dst + i, a);
                StoreAligned(dst + i + 16, b);
                StoreAligned(dst + i + 32, c);
                StoreAligned(dst + i + 48, d);
                a = e, b = f, c = g, d = h;
            }
            StoreAligned(dst + i, a);
            StoreAligned(dst + i + 16, b);
            StoreAligned(dst + i + 32, c);
            StoreAligned(dst + i + 48, d);
            i += 64;
        }
        for (; i + 16 <= end; i += 16) StoreAligned(dst + i, Load(src + i));
    }
    Store(dst, head);
    Store(dst + bytes - 16, tail);
}

void CopyLoop(uint8_t* dst, const uint8_t* src, size_t n) {
    const size_t bytes = n * 4;
    if (bytes >= 16) {
        CopyLong(dst, src, bytes);
    } else if (bytes >= 8) {
        // Two overlapping 8-byte moves cover 8 and 12 bytes.
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + bytes - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), a);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + bytes - 8), b);
    } else if (bytes == 4) {
        memcpy(dst, src, 4);
    }
}

// The loop where it beats memcpy (rowcopy/RowCopy.h), memcpy elsewhere.
void CopyRowSse2(uint8_t* dst, const uint8_t* src, size_t n) {
    if (dibrowcopy::OwnLoopTakes(dst, src, n * 4)) {
        CopyLoop(dst, src, n);
    } else {
        memcpy(dst, src, n * 4);
    }
}

// Every piece through the row copy, inlined here: where that copy is the vector loop (the Windows
// builds, whose C runtime makes a call per short piece cost more than the piece), a tiled row costs
// one call instead of one per tile.
void TileRowSse2(uint8_t* dst, const uint8_t* tile, size_t period, size_t phase, size_t n) {
    TileRowBy(CopyRowSse2, dst, tile, period, phase, n);
}

const ComposeKernels kSse2Kernels = {"sse2", AlphaRowSse2, BlendRowSse2, GrayRowSse2, CopyRowSse2, TileRowSse2};

}  // namespace

const ComposeKernels* Sse2KernelSet() { return &kSse2Kernels; }
CopyRowFn Sse2CopyLoop() { return CopyLoop; }
#elif defined(DIB_COMPOSE_HAVE_X86)
const ComposeKernels* Sse2KernelSet() { return nullptr; }
CopyRowFn Sse2CopyLoop() { return nullptr; }
#endif

}  // namespace compose
}  // namespace DibNS
