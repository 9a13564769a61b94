// AVX2 row kernels of stretched copies: the table-driven rows of ratios without a kernel of their own,
// and the 1:1 rows. Unaligned loads; every source column read is one the table names or lies below
// the plan's readEnd, so no read leaves the source row.
#include "raster/StretchRows.h"

#if defined(__AVX2__)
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

// As the library's own row copy: the C library's copy for rows short enough that it has no stall, and
// otherwise vectors copied in the direction in which a load never meets a recent store at the same
// address modulo 4096 (forward when the target lies at or well past the source modulo 4096, backward
// when it lies just past it). The first and last vectors are unaligned; the stores between them are
// aligned.
void CopyRowAvx2(uint32_t* d32, const uint32_t* s32, int n) {
    const size_t bytes = static_cast<size_t>(n) * 4;
    if (bytes < 2048 || bytes >= 512 * 1024) {
        memcpy(d32, s32, bytes);
        return;
    }
    uint8_t* dst = reinterpret_cast<uint8_t*>(d32);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(s32);
    const __m256i head = Load(src), tail = Load(src + bytes - 32);
    const size_t begin = 32 - (reinterpret_cast<uintptr_t>(dst) & 31);
    const size_t end = bytes - (reinterpret_cast<uintptr_t>(dst + bytes) & 31);
    const size_t distance = (reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src)) & 4095;
    if (distance != 0 && distance < 2048) {
        size_t i = end;
        for (; i >= begin + 128; i -= 128) {
            const __m256i a = Load(src + i - 128), b = Load(src + i - 96), c = Load(src + i - 64),
                          e = Load(src + i - 32);
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i - 32), e);
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i - 64), c);
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i - 96), b);
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i - 128), a);
        }
        for (; i >= begin + 32; i -= 32)
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i - 32), Load(src + i - 32));
    } else {
        size_t i = begin;
        for (; i + 128 <= end; i += 128) {
            const __m256i a = Load(src + i), b = Load(src + i + 32), c = Load(src + i + 64), e = Load(src + i + 96);
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), a);
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 32), b);
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 64), c);
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 96), e);
        }
        for (; i + 32 <= end; i += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), Load(src + i));
    }
    Store(dst, head);
    Store(dst + bytes - 32, tail);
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
