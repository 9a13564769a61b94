// SSE2 PNG row filters, exactly the bytes of the reference in PngFilters.cpp.
//
// Undoing Sub, Average and Paeth is serial from pixel to pixel (each needs its left neighbour's result), so
// those run one pixel per step with the pixel's bytes side by side in a vector: Paeth in 16-bit lanes, the
// others in bytes; Sub at 4 and 8 bytes per pixel instead adds up whole vectors as prefix sums. Up, and
// every filter when encoding, have no such chain and run 16 bytes per step. The depths below 8 bits per
// pixel and 2-byte pixels are left to the reference, but for Up.
#include "png/PngFilters.h"

#if defined(DIB_PNG_HAVE_X86) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define DIB_PNG_SSE2 1
#include <emmintrin.h>
#endif

#include <cstring>

namespace DibNS {
namespace png {

#if defined(DIB_PNG_SSE2)
namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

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

// floor((a + b) / 2) per byte: pavgb rounds up, so take back the odd halves.
inline __m128i FloorAverage(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The Paeth predictor in 16-bit lanes (each 0..255): a unless pa > pb or pa > pc, else b unless pb > pc,
// else c. pa = |b - c| does not depend on a, so when unfiltering it is ready before a is.
inline __m128i Paeth16(__m128i a, __m128i b, __m128i c) {
    const __m128i pas = _mm_sub_epi16(b, c), pbs = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(pas), pb = Abs16(pbs), pc = Abs16(_mm_add_epi16(pas, pbs));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    return Select(notA, Select(_mm_cmpgt_epi16(pb, pc), c, b), a);
}

void UpRow(uint8_t* row, const uint8_t* prev, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) Store(row + i, _mm_add_epi8(Load(row + i), Load(prev + i)));
    for (; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
}

template <unsigned B>
void SubRow(uint8_t* row, size_t n) {
    __m128i a = _mm_setzero_si128();
    size_t i = 0;
    if (B == 4 || B == 8) {
        // Prefix sums of whole vectors, the last pixel of one carried into the next.
        for (; i + 16 <= n; i += 16) {
            __m128i x = Load(row + i);
            if (B == 4) x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
            x = _mm_add_epi8(x, a);
            Store(row + i, x);
            a = B == 4 ? _mm_shuffle_epi32(x, 0xFF) : _mm_unpackhi_epi64(x, x);
        }
    }
    for (; i + B <= n; i += B) {
        a = _mm_add_epi8(LoadPixel<B>(row + i), a);
        StorePixel<B>(row + i, a);
    }
}

template <unsigned B>
void AverageRow(uint8_t* row, const uint8_t* prev, size_t n) {
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i + B <= n; i += B) {
        a = _mm_add_epi8(LoadPixel<B>(row + i), FloorAverage(a, LoadPixel<B>(prev + i)));
        StorePixel<B>(row + i, a);
    }
}

template <unsigned B>
void PaethRow(uint8_t* row, const uint8_t* prev, size_t n) {
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
    __m128i a = zero, c = zero;
    for (size_t i = 0; i + B <= n; i += B) {
        const __m128i b = _mm_unpacklo_epi8(LoadPixel<B>(prev + i), zero);
        const __m128i raw = _mm_unpacklo_epi8(LoadPixel<B>(row + i), zero);
        a = _mm_and_si128(_mm_add_epi16(raw, Paeth16(a, b, c)), low);
        StorePixel<B>(row + i, _mm_packus_epi16(a, a));
        c = b;
    }
}

template <unsigned B>
void UnfilterPixels(unsigned filter, uint8_t* row, const uint8_t* prev, size_t n) {
    switch (filter) {
        case kFilterSub: SubRow<B>(row, n); break;
        case kFilterAverage: AverageRow<B>(row, prev, n); break;
        case kFilterPaeth: PaethRow<B>(row, prev, n); break;
        default: break;
    }
}

void UnfilterRowSse2(unsigned filter, uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp) {
    if (filter == kFilterUp) return UpRow(row, prev, n);
    if (filter == kFilterNone) return;
    switch (bpp) {
        case 3: return UnfilterPixels<3>(filter, row, prev, n);
        case 4: return UnfilterPixels<4>(filter, row, prev, n);
        case 6: return UnfilterPixels<6>(filter, row, prev, n);
        case 8: return UnfilterPixels<8>(filter, row, prev, n);
        default: return kScalarFilterKernels.unfilter(filter, row, prev, n, bpp);
    }
}

// Encoding: every output byte depends on input bytes only, 16 per step. The first bpp bytes (no left
// neighbour) and the tail go through the reference.
void FilterRowSse2(unsigned filter, const uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp, uint8_t* out) {
    if (filter == kFilterNone) {
        memcpy(out, row, n);
        return;
    }
    size_t i = 0;
    if (filter == kFilterUp) {
        for (; i + 16 <= n; i += 16) Store(out + i, _mm_sub_epi8(Load(row + i), Load(prev + i)));
        for (; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - prev[i]);
        return;
    }
    const size_t lead = bpp < n ? bpp : n;
    kScalarFilterKernels.filter(filter, row, prev, lead, bpp, out);
    i = lead;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i x = Load(row + i), a = Load(row + i - bpp);
        __m128i pred;
        if (filter == kFilterSub) {
            pred = a;
        } else if (filter == kFilterAverage) {
            pred = FloorAverage(a, Load(prev + i));
        } else {
            const __m128i b = Load(prev + i), c = Load(prev + i - bpp);
            const __m128i lo =
                Paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
            const __m128i hi =
                Paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
            pred = _mm_packus_epi16(lo, hi);
        }
        Store(out + i, _mm_sub_epi8(x, pred));
    }
    for (; i < n; ++i) {
        const int a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        const int pred = filter == kFilterSub ? a : filter == kFilterAverage ? (a + b) >> 1 : PaethPredict(a, b, c);
        out[i] = static_cast<uint8_t>(row[i] - pred);
    }
}

uint64_t RowCostSse2(const uint8_t* p, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = Load(p + i);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
    }
    uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sums);
    return lanes[0] + lanes[1] + kScalarFilterKernels.cost(p + i, n - i);
}

const PngFilterKernels kSse2 = {"sse2", UnfilterRowSse2, FilterRowSse2, RowCostSse2};

}  // namespace

const PngFilterKernels* Sse2FilterKernelSet() { return &kSse2; }
#elif defined(DIB_PNG_HAVE_X86)
const PngFilterKernels* Sse2FilterKernelSet() { return nullptr; }
#endif

}  // namespace png
}  // namespace DibNS
