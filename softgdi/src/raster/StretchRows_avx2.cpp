// AVX2 row kernels of stretched copies: the table-driven rows of ratios without a kernel of their own,
// and the 1:1 rows. Unaligned loads; every source column read is one the table names or lies below
// the plan's readEnd, so no read leaves the source row.
#include "raster/StretchRows.h"

#if defined(__AVX2__)
#include "RowCopy.h"
#include <immintrin.h>

#include <cstring>

namespace softgdi {
namespace {

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

}  // namespace

bool HaveAvx2Rows() { return true; }

int GatherRowAvx2(uint32_t* d, const uint32_t* s, const int* tab, const GatherBlock* blocks, int n) {
    const __m256i seven = _mm256_set1_epi32(7);
    const int* si = reinterpret_cast<const int*>(s);
    int x = 0;
    for (const GatherBlock* block = blocks; x + 8 <= n; x += 8, ++block) {
        const __m256i offset = _mm256_load_si256(reinterpret_cast<const __m256i*>(block->offset));
        const uint32_t* from = s + block->base;
        __m256i out;
        if (block->vectors == 1) {
            out = _mm256_permutevar8x32_epi32(Load(from), offset);
        } else if (block->vectors == 2) {
            // vpermd uses the low three bits of each offset: pick from the second vector past 7.
            const __m256i lo = _mm256_permutevar8x32_epi32(Load(from), offset);
            const __m256i hi = _mm256_permutevar8x32_epi32(Load(from + 8), offset);
            out = _mm256_blendv_epi8(lo, hi, _mm256_cmpgt_epi32(offset, seven));
        } else {
            out = _mm256_i32gather_epi32(si, Load(tab + x), 4);
        }
        Store(d + x, out);
    }
    return x;
}

// As the library's own row copy, by the rule and with the loop it shares (RowCopy.h): memcpy, except
// for the rows on which the C library's copy stalls.
void CopyRowAvx2(uint32_t* d, const uint32_t* s, int n) {
    const size_t bytes = static_cast<size_t>(n) * 4;
    uint8_t* dst = reinterpret_cast<uint8_t*>(d);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(s);
    if (bytes >= 32 && dibrowcopy::OwnLoopTakes(dst, src, bytes)) dibrowcopy::CopyLongAvx2(dst, src, bytes);
    else memcpy(dst, src, bytes);
}

}  // namespace softgdi

#else

#include <cstring>

namespace softgdi {

bool HaveAvx2Rows() { return false; }
int GatherRowAvx2(uint32_t*, const uint32_t*, const int*, const GatherBlock*, int) { return 0; }
void CopyRowAvx2(uint32_t* d, const uint32_t* s, int n) { memcpy(d, s, static_cast<size_t>(n) * 4); }

}  // namespace softgdi

#endif
