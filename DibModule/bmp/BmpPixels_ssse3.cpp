// 24-bit to 32-bit pixels with SSSE3: 16 pixels (48 bytes in, 64 out) per step, one byte shuffle
// per 4 pixels, alpha set by OR.
#include "bmp/BmpPixels.h"

#if defined(__SSSE3__) || (defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86)))
#include <tmmintrin.h>

#include <cstring>

namespace DibNS {
namespace {

void Convert24To32Ssse3(const uint8_t* src, uint8_t* dst, size_t count) {
    // Bytes 0..11 of a register are pixels 0..3; 0x80 lanes become zero and take the alpha.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    // Three loads cover exactly the 48 source bytes of 16 pixels: nothing past them is read.
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
        const __m128i p0 = a;                          // source bytes 0..11
        const __m128i p1 = _mm_alignr_epi8(b, a, 12);  // 12..23
        const __m128i p2 = _mm_alignr_epi8(c, b, 8);   // 24..35
        const __m128i p3 = _mm_srli_si128(c, 4);       // 36..47
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_shuffle_epi8(p0, spread), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_or_si128(_mm_shuffle_epi8(p1, spread), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_or_si128(_mm_shuffle_epi8(p2, spread), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), _mm_or_si128(_mm_shuffle_epi8(p3, spread), alpha));
        src += 48;
        dst += 64;
    }
    // Four pixels from an exact 12-byte load (8 + 4 bytes).
    for (; i + 4 <= count; i += 4) {
        int last;
        memcpy(&last, src + 8, 4);
        const __m128i p =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)), _mm_cvtsi32_si128(last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_shuffle_epi8(p, spread), alpha));
        src += 12;
        dst += 16;
    }
    Convert24To32Scalar(src, dst, count - i);
}

}  // namespace

Convert24To32Fn Convert24To32Ssse3Kernel() { return &Convert24To32Ssse3; }

}  // namespace DibNS

#else

namespace DibNS {
Convert24To32Fn Convert24To32Ssse3Kernel() { return nullptr; }
}  // namespace DibNS

#endif
