// AVX2 row kernels of the alpha operations: AlphaKernels_sse2.cpp at eight pixels per step (every step of
// it works within 128-bit halves, so the same code in 256-bit registers gives the same bytes).
#include "alpha/AlphaKernels.h"

#if defined(DIB_ALPHA_HAVE_X86) && (defined(__AVX2__))
#define DIB_ALPHA_AVX2 1
#include <immintrin.h>
#endif

namespace DibNS {
namespace alpha {

#if defined(DIB_ALPHA_AVX2)
namespace {

typedef __m256i V;
constexpr size_t kStep = 8;  // pixels per vector

inline V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
inline void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
inline bool All(V mask) { return _mm256_movemask_epi8(mask) == -1; }
inline V Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
inline V Set16(unsigned v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// RoundDiv255 of every 16-bit lane (each at most 255 * 255).
inline V RoundDiv255x16(V t) {
    t = _mm256_add_epi16(t, Set16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Each 32-bit lane's low byte repeated in all four of its bytes (the lane holds 0..255).
inline V Spread(V lowByte) {
    const V two = _mm256_or_si256(lowByte, _mm256_slli_epi32(lowByte, 8));
    return _mm256_or_si256(two, _mm256_slli_epi32(two, 16));
}

// The blend (s * w + d * (255 - w) + 127) / 255 of every byte, w given per byte (wBytes), s a constant
// pixel widened to 16-bit lanes. With an opaque target and w its colour's weight this is OverPixel.
inline V BlendBytes(V d, V sWide, V wBytes) {
    const V zero = _mm256_setzero_si256(), c255 = Set16(255);
    const V wLo = _mm256_unpacklo_epi8(wBytes, zero), wHi = _mm256_unpackhi_epi8(wBytes, zero);
    const V lo = _mm256_add_epi16(_mm256_mullo_epi16(sWide, wLo),
                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(c255, wLo)));
    const V hi = _mm256_add_epi16(_mm256_mullo_epi16(sWide, wHi),
                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(c255, wHi)));
    return _mm256_packus_epi16(RoundDiv255x16(lo), RoundDiv255x16(hi));
}

// The colour widened to 16-bit lanes, both pixels of a half.
inline V Widen(uint32_t argb) { return _mm256_unpacklo_epi8(Set32(argb), _mm256_setzero_si256()); }

// floor(65536 / d) for d = 2..255, and 65535 for d = 1 (0 for d = 0, never used): the first guess of a
// quotient by d, which is then exact after one correction (GeneralOver).
struct Reciprocals {
    uint16_t of[256];
    constexpr Reciprocals() : of() {
        of[1] = 65535;
        for (unsigned d = 2; d < 256; ++d) of[d] = static_cast<uint16_t>(65536u / d);
    }
};
constexpr Reciprocals kReciprocals;

// Each pixel's 32-bit lane value (below 65536) in the four 16-bit lanes of that pixel, for the first
// (Low) or the second (High) half of the pixels as _mm256_unpacklo_epi8 / _mm256_unpackhi_epi8 widen them.
inline V PerPixelLow(V v) {
    v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xA0), 0xA0);  // lanes 0, 0, 2, 2 of each half
    return _mm256_unpacklo_epi32(v, v);
}
inline V PerPixelHigh(V v) {
    v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xA0), 0xA0);
    return _mm256_unpackhi_epi32(v, v);
}

// n / d for 16-bit lanes with n <= 65152 and 1 <= d <= 255, r = kReciprocals of d: q = mulhi(n, r) is the
// quotient or one below it (r is at most n / 65536 short of 65536 / d); one step up where n - q * d >= d.
inline V DivideBy(V n, V d, V r) {
    const V q = _mm256_mulhi_epu16(n, r);
    const V rest = _mm256_sub_epi16(n, _mm256_mullo_epi16(q, d));  // below 2 * d, so signed compares hold
    return _mm256_add_epi16(_mm256_add_epi16(q, Set16(1)), _mm256_cmpgt_epi16(d, rest));
}

// OverPixel of the reference for every pixel of d, the colour sWide (16-bit lanes) at the alpha sa of each
// pixel (32-bit lanes, 0..255): db = RoundDiv255(da * (255 - sa)), out = sa + db,
// c = (s * sa + d * db + out / 2) / out, alpha out; pixels with out = 0 stay as they are.
inline V GeneralOver(V d, V sWide, V sa) {
    const V zero = _mm256_setzero_si256(), lowWord = Set32(0xFFFFu);
    V t = _mm256_mullo_epi16(_mm256_srli_epi32(d, 24), _mm256_sub_epi32(Set32(255), sa));
    t = _mm256_add_epi32(t, Set32(128));
    const V db = _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8), lowWord);
    const V out = _mm256_add_epi32(sa, db);
    uint32_t outs[kStep], recips[kStep];
    Store(reinterpret_cast<uint8_t*>(outs), out);
    for (size_t i = 0; i < kStep; ++i) recips[i] = kReciprocals.of[outs[i]];
    const V recip = Load(reinterpret_cast<const uint8_t*>(recips));
    V half[2];
    for (int h = 0; h < 2; ++h) {
        const V saW = h ? PerPixelHigh(sa) : PerPixelLow(sa);
        const V dbW = h ? PerPixelHigh(db) : PerPixelLow(db);
        const V outW = h ? PerPixelHigh(out) : PerPixelLow(out);
        const V rW = h ? PerPixelHigh(recip) : PerPixelLow(recip);
        const V dW = h ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero);
        const V n = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(sWide, saW), _mm256_mullo_epi16(dW, dbW)),
                                     _mm256_srli_epi16(outW, 1));
        half[h] = DivideBy(n, outW, rW);
    }
    const V painted = _mm256_or_si256(_mm256_and_si256(_mm256_packus_epi16(half[0], half[1]), Set32(0x00FFFFFFu)),
                                      _mm256_slli_epi32(out, 24));
    const V keep = _mm256_cmpeq_epi32(out, zero);
    return _mm256_or_si256(_mm256_and_si256(keep, d), _mm256_andnot_si256(keep, painted));
}

void FillRowSimd(uint8_t* dst, size_t n, uint32_t pixel) {
    const V v = Set32(pixel);
    size_t i = 0;
    for (; i + kStep <= n; i += kStep, dst += 4 * kStep) Store(dst, v);
    kScalarAlphaKernels.fillRow(dst, n - i, pixel);
}

void OverRowSimd(uint8_t* dst, size_t n, uint32_t argb) {
    const unsigned sa = argb >> 24;
    if (sa == 0) return;
    if (sa == 255) return FillRowSimd(dst, n, argb);
    const V alphaMask = Set32(0xFF000000u), zero = _mm256_setzero_si256();
    const V colour = Set32(argb), sWide = Widen(argb), weight = Set32(sa * 0x01010101u), saLanes = Set32(sa);
    size_t i = 0;
    for (; i + kStep <= n; i += kStep, dst += 4 * kStep) {
        const V d = Load(dst);
        const V da = _mm256_and_si256(d, alphaMask);
        if (All(_mm256_cmpeq_epi32(da, alphaMask)))
            Store(dst, _mm256_or_si256(BlendBytes(d, sWide, weight), alphaMask));
        else if (All(_mm256_cmpeq_epi32(da, zero))) Store(dst, colour);
        else Store(dst, GeneralOver(d, sWide, saLanes));
    }
    kScalarAlphaKernels.overRow(dst, n - i, argb);
}

void SetAlphaRowSimd(uint8_t* dst, size_t n, unsigned alpha) {
    const V keep = Set32(0x00FFFFFFu), a = Set32(static_cast<uint32_t>(alpha) << 24);
    size_t i = 0;
    for (; i + kStep <= n; i += kStep, dst += 4 * kStep)
        Store(dst, _mm256_or_si256(_mm256_and_si256(Load(dst), keep), a));
    kScalarAlphaKernels.setAlphaRow(dst, n - i, alpha);
}

// c * a rounded by RoundDiv255 in the colour lanes, a * 255 (giving a back) in the alpha lane.
inline V PremultiplyHalf(V wide) {
    const V a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(wide, 0xFF), 0xFF);
    const V colourLanes = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    const V alphaLanes = _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0);
    const V m = _mm256_or_si256(_mm256_and_si256(a, colourLanes), alphaLanes);
    return RoundDiv255x16(_mm256_mullo_epi16(wide, m));
}

void PremultiplyRowSimd(uint8_t* dst, size_t n) {
    const V alphaMask = Set32(0xFF000000u), zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + kStep <= n; i += kStep, dst += 4 * kStep) {
        const V p = Load(dst);
        const V pa = _mm256_and_si256(p, alphaMask);
        if (All(_mm256_cmpeq_epi32(pa, alphaMask))) continue;
        if (All(_mm256_cmpeq_epi32(pa, zero))) {
            Store(dst, zero);
            continue;
        }
        Store(dst, _mm256_packus_epi16(PremultiplyHalf(_mm256_unpacklo_epi8(p, zero)),
                                       PremultiplyHalf(_mm256_unpackhi_epi8(p, zero))));
    }
    kScalarAlphaKernels.premultiplyRow(dst, n - i);
}

void CoverOverRowSimd(uint8_t* dst, const uint8_t* coverage, size_t n, uint32_t argb) {
    const unsigned sa = argb >> 24;
    if (sa == 0) return;
    const V alphaMask = Set32(0xFF000000u), lowByte = Set32(0xFFu), zero = _mm256_setzero_si256();
    const V colour = Set32(argb & 0x00FFFFFFu), sWide = Widen(argb), saLanes = Set32(sa), round = Set32(128);
    size_t i = 0;
    for (; i + kStep <= n; i += kStep, dst += 4 * kStep, coverage += 4 * kStep) {
        const V c = Load(coverage);
        // Most of a text's box is uncovered: a block of zero bytes has coverage 0 throughout.
        if (All(_mm256_cmpeq_epi8(c, zero))) continue;
        const V m =
            _mm256_and_si256(_mm256_max_epu8(_mm256_max_epu8(c, _mm256_srli_epi32(c, 8)), _mm256_srli_epi32(c, 16)),
                             lowByte);
        // ea = (sa * m + 127) / 255 per pixel, in 32-bit lanes (RoundDiv255).
        V t = _mm256_add_epi32(_mm256_mullo_epi16(m, saLanes), round);
        const V ea = _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
        const V d = Load(dst);
        const V da = _mm256_and_si256(d, alphaMask);
        if (All(_mm256_cmpeq_epi32(da, alphaMask))) {
            Store(dst, _mm256_or_si256(BlendBytes(d, sWide, Spread(ea)), alphaMask));
        } else if (All(_mm256_cmpeq_epi32(da, zero))) {
            // A transparent pixel takes the colour at alpha ea; one of ea 0 stays as it was.
            const V keep = _mm256_cmpeq_epi32(ea, zero);
            const V painted = _mm256_or_si256(colour, _mm256_slli_epi32(ea, 24));
            Store(dst, _mm256_or_si256(_mm256_and_si256(keep, d), _mm256_andnot_si256(keep, painted)));
        } else {
            Store(dst, GeneralOver(d, sWide, ea));
        }
    }
    kScalarAlphaKernels.coverOverRow(dst, coverage, n - i, argb);
}

// Division by a varying alpha has no cheap exact vector form; this edge of the library runs the reference.
void UnpremultiplyRowSimd(uint8_t* dst, size_t n) { kScalarAlphaKernels.unpremultiplyRow(dst, n); }

const AlphaKernels kSimdKernels = {"avx2",          FillRowSimd,        OverRowSimd,
                                   SetAlphaRowSimd, PremultiplyRowSimd, UnpremultiplyRowSimd,
                                   CoverOverRowSimd};

}  // namespace

const AlphaKernels* Avx2AlphaKernelSet() { return &kSimdKernels; }
#elif defined(DIB_ALPHA_HAVE_X86)
const AlphaKernels* Avx2AlphaKernelSet() { return nullptr; }
#endif

}  // namespace alpha
}  // namespace DibNS
