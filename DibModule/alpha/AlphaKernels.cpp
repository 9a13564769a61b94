// Scalar reference kernels of the alpha operations: they define the exact bytes every SIMD variant must
// reproduce. Integer arithmetic only; "/" truncates.
#include "alpha/AlphaKernels.h"

namespace DibNS {
namespace alpha {
namespace {

// Straight-alpha "over" of a colour (s_B, s_G, s_R, s_A = sa) onto a pixel (d_B, d_G, d_R, d_A = da):
//   db  = (da * (255 - sa) + 127) / 255     the weight the pixel keeps, rounded
//   out = sa + db                           the alpha written (never above 255)
//   c   = (s_c * sa + d_c * db + out / 2) / out   for each colour byte, rounded
// and the pixel is left as it is when out is 0 (sa = 0 and da = 0). So sa = 0 leaves every pixel as it
// was, sa = 255 or da = 0 writes the colour itself, and da = 255 gives out = 255 and
// c = (s_c * sa + d_c * (255 - sa) + 127) / 255, a rounded blend.
inline void OverPixel(uint8_t* d, const unsigned s[3], unsigned sa) {
    const unsigned db = (d[3] * (255u - sa) + 127u) / 255u;
    const unsigned out = sa + db;
    if (out == 0) return;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * sa + d[c] * db + out / 2) / out);
    d[3] = static_cast<uint8_t>(out);
}

void FillRowScalar(uint8_t* dst, size_t n, uint32_t pixel) {
    for (size_t i = 0; i < n; ++i, dst += 4) {
        dst[0] = static_cast<uint8_t>(pixel);
        dst[1] = static_cast<uint8_t>(pixel >> 8);
        dst[2] = static_cast<uint8_t>(pixel >> 16);
        dst[3] = static_cast<uint8_t>(pixel >> 24);
    }
}

void OverRowScalar(uint8_t* dst, size_t n, uint32_t argb) {
    const unsigned s[3] = {argb & 0xFFu, (argb >> 8) & 0xFFu, (argb >> 16) & 0xFFu};
    const unsigned sa = argb >> 24;
    for (size_t i = 0; i < n; ++i, dst += 4) OverPixel(dst, s, sa);
}

void SetAlphaRowScalar(uint8_t* dst, size_t n, unsigned alpha) {
    for (size_t i = 0; i < n; ++i, dst += 4) dst[3] = static_cast<uint8_t>(alpha);
}

void PremultiplyRowScalar(uint8_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i, dst += 4) {
        const unsigned a = dst[3];
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>((dst[c] * a + 127u) / 255u);
    }
}

void UnpremultiplyRowScalar(uint8_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i, dst += 4) {
        const unsigned a = dst[3];
        for (int c = 0; c < 3; ++c) {
            if (a == 0) {
                dst[c] = 0;
                continue;
            }
            const unsigned v = (dst[c] * 255u + a / 2) / a;
            dst[c] = static_cast<uint8_t>(v > 255u ? 255u : v);
        }
    }
}

void CoverOverRowScalar(uint8_t* dst, const uint8_t* coverage, size_t n, uint32_t argb) {
    const unsigned s[3] = {argb & 0xFFu, (argb >> 8) & 0xFFu, (argb >> 16) & 0xFFu};
    const unsigned sa = argb >> 24;
    for (size_t i = 0; i < n; ++i, dst += 4, coverage += 4) {
        unsigned m = coverage[0] > coverage[1] ? coverage[0] : coverage[1];
        if (coverage[2] > m) m = coverage[2];
        OverPixel(dst, s, (sa * m + 127u) / 255u);
    }
}

}  // namespace

const AlphaKernels kScalarAlphaKernels = {"scalar",          FillRowScalar,        OverRowScalar,
                                          SetAlphaRowScalar, PremultiplyRowScalar, UnpremultiplyRowScalar,
                                          CoverOverRowScalar};

const AlphaKernels* AlphaKernelsForLevel(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return &kScalarAlphaKernels;
#if defined(DIB_ALPHA_HAVE_X86)
        case SimdLevel::SSE2: return Sse2AlphaKernelSet();
        case SimdLevel::AVX2: return Avx2AlphaKernelSet();
#endif
        default: return nullptr;
    }
}

const AlphaKernels& ActiveAlphaKernels() {
    static const AlphaKernels* const chosen = [] {
        for (int level = static_cast<int>(ActiveSimdLevel()); level > 0; --level)
            if (const AlphaKernels* k = AlphaKernelsForLevel(static_cast<SimdLevel>(level))) return k;
        return &kScalarAlphaKernels;
    }();
    return *chosen;
}

}  // namespace alpha
}  // namespace DibNS
