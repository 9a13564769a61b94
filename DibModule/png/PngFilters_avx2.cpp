// AVX2 PNG row filters, exactly the bytes of the reference in PngFilters.cpp: 32 bytes per step where no
// byte waits for its left neighbour (Up both ways, every filter when encoding, the encoder's row cost).
// Undoing Sub and Average is serial from pixel to pixel and gains nothing from wider vectors: those run the
// SSE2 set's code. Undoing Paeth is serial too, but its chain from one pixel to the next is shorter with
// the instructions that came after SSE2 (pabsw, pblendvb, pmovzxbw), so it has a loop of its own here.
#include "png/PngFilters.h"

#if defined(DIB_PNG_HAVE_X86) && defined(__AVX2__)
#define DIB_PNG_AVX2 1
#include <immintrin.h>
#endif

#include <cstring>

namespace DibNS {
namespace png {

#if defined(DIB_PNG_AVX2)
namespace {

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

inline __m256i FloorAverage(__m256i a, __m256i b) {
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

inline __m256i Paeth16(__m256i a, __m256i b, __m256i c) {
    const __m256i pas = _mm256_sub_epi16(b, c), pbs = _mm256_sub_epi16(a, c);
    const __m256i pa = _mm256_abs_epi16(pas), pb = _mm256_abs_epi16(pbs),
                  pc = _mm256_abs_epi16(_mm256_add_epi16(pas, pbs));
    const __m256i notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
    return _mm256_blendv_epi8(a, _mm256_blendv_epi8(b, c, _mm256_cmpgt_epi16(pb, pc)), notA);
}

// One pixel of B bytes in the low bytes of a vector (the others zero), and back; never a byte beyond it.
template <unsigned B>
inline __m128i LoadPixel(const uint8_t* p) {
    if (B <= 4) {
        uint32_t v = 0;
        memcpy(&v, p, B);
        return _mm_cvtsi32_si128(static_cast<int>(v));
    }
    uint8_t bytes[8] = {};
    memcpy(bytes, p, B);
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
}

template <unsigned B>
inline void StorePixel(uint8_t* p, __m128i v) {
    if (B <= 4) {
        const uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
        memcpy(p, &bits, B);
        return;
    }
    uint8_t bytes[8];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), v);
    memcpy(p, bytes, B);
}

// Paeth undone one pixel per step in 16-bit lanes: a unless pa > pb or pa > pc, else b unless pb > pc,
// else c.
template <unsigned B>
void PaethRow(uint8_t* row, const uint8_t* prev, size_t n) {
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128(), c = a;
    for (size_t i = 0; i + B <= n; i += B) {
        const __m128i b = _mm_cvtepu8_epi16(LoadPixel<B>(prev + i));
        const __m128i raw = _mm_cvtepu8_epi16(LoadPixel<B>(row + i));
        const __m128i pas = _mm_sub_epi16(b, c), pbs = _mm_sub_epi16(a, c);
        const __m128i pa = _mm_abs_epi16(pas), pb = _mm_abs_epi16(pbs), pc = _mm_abs_epi16(_mm_add_epi16(pas, pbs));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i bc = _mm_blendv_epi8(b, c, _mm_cmpgt_epi16(pb, pc));
        a = _mm_and_si128(_mm_add_epi16(raw, _mm_blendv_epi8(a, bc, notA)), low);
        StorePixel<B>(row + i, _mm_packus_epi16(a, a));
        c = b;
    }
}

void UnfilterRowAvx2(unsigned filter, uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp) {
    if (filter == kFilterPaeth) {
        switch (bpp) {
            case 3: return PaethRow<3>(row, prev, n);
            case 4: return PaethRow<4>(row, prev, n);
            case 6: return PaethRow<6>(row, prev, n);
            case 8: return PaethRow<8>(row, prev, n);
            default: break;
        }
    }
    if (filter != kFilterUp) return Sse2FilterKernelSet()->unfilter(filter, row, prev, n, bpp);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) Store(row + i, _mm256_add_epi8(Load(row + i), Load(prev + i)));
    for (; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
}

void FilterRowAvx2(unsigned filter, const uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp, uint8_t* out) {
    if (filter == kFilterNone) {
        memcpy(out, row, n);
        return;
    }
    size_t i = 0;
    if (filter == kFilterUp) {
        for (; i + 32 <= n; i += 32) Store(out + i, _mm256_sub_epi8(Load(row + i), Load(prev + i)));
        for (; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - prev[i]);
        return;
    }
    const size_t lead = bpp < n ? bpp : n;
    kScalarFilterKernels.filter(filter, row, prev, lead, bpp, out);
    i = lead;
    const __m256i zero = _mm256_setzero_si256();
    for (; i + 32 <= n; i += 32) {
        const __m256i x = Load(row + i), a = Load(row + i - bpp);
        __m256i pred;
        if (filter == kFilterSub) {
            pred = a;
        } else if (filter == kFilterAverage) {
            pred = FloorAverage(a, Load(prev + i));
        } else {
            // Unpacking and packing work within each 128-bit half alike, so the bytes come back in place.
            const __m256i b = Load(prev + i), c = Load(prev + i - bpp);
            const __m256i lo =
                Paeth16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(c, zero));
            const __m256i hi =
                Paeth16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(c, zero));
            pred = _mm256_packus_epi16(lo, hi);
        }
        Store(out + i, _mm256_sub_epi8(x, pred));
    }
    for (; i < n; ++i) {
        const int a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        const int pred = filter == kFilterSub ? a : filter == kFilterAverage ? (a + b) >> 1 : PaethPredict(a, b, c);
        out[i] = static_cast<uint8_t>(row[i] - pred);
    }
}

uint64_t RowCostAvx2(const uint8_t* p, size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i sums = zero;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = Load(p + i);
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(_mm256_abs_epi8(v), zero));
    }
    uint64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), sums);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + kScalarFilterKernels.cost(p + i, n - i);
}

const PngFilterKernels kAvx2 = {"avx2", UnfilterRowAvx2, FilterRowAvx2, RowCostAvx2};

}  // namespace

const PngFilterKernels* Avx2FilterKernelSet() { return Sse2FilterKernelSet() ? &kAvx2 : nullptr; }
#elif defined(DIB_PNG_HAVE_X86)
const PngFilterKernels* Avx2FilterKernelSet() { return nullptr; }
#endif

}  // namespace png
}  // namespace DibNS
