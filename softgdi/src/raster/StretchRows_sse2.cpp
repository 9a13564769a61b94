// SSE2 row kernels of stretched copies. Unaligned loads and stores; each kernel reads only source
// pixels that its destination pixels need and leaves the tail to the scalar loop.
#include "raster/StretchRows.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>

namespace softgdi {

bool HaveSse2Rows() { return true; }

int DoubleRowSse2(uint32_t* d, const uint32_t* s, int pairs) {
    int i = 0;
    for (; i + 4 <= pairs; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 4), _mm_unpackhi_epi32(v, v));
    }
    return i;
}

int HalveRowSse2(uint32_t* d, const uint32_t* s, int n) {
    // Group g reads source pixels 8g .. 8g + 7; the last one needed is 2 (n - 1).
    const int groups = n > 0 ? (2 * (n - 1) + 1) / 8 : 0;
    for (int g = 0; g < groups; ++g) {
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(s + 8 * g));
        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(s + 8 * g + 4));
        _mm_storeu_ps(reinterpret_cast<float*>(d + 4 * g), _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    return 4 * groups;
}

}  // namespace softgdi

#else

namespace softgdi {

bool HaveSse2Rows() { return false; }
int DoubleRowSse2(uint32_t*, const uint32_t*, int) { return 0; }
int HalveRowSse2(uint32_t*, const uint32_t*, int) { return 0; }

}  // namespace softgdi

#endif
