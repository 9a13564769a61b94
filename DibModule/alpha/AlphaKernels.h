// Row kernels of the operations that keep alpha right (straight, not premultiplied, alpha), one set per
// instruction-set level. As for compose/Kernels.h, the SIMD files include only this header and the
// intrinsics, so no inline function here may be called from them.
//
// Pointers are byte pointers with no alignment promise; n counts pixels (4 bytes each: B, G, R, A). A colour
// is a 32-bit value 0xAARRGGBB, which is the pixel as stored (bytes B, G, R, A). Every variant gives exactly
// the bytes of the scalar reference in AlphaKernels.cpp, whose comments hold the formulas.
#pragma once

#include "core/Cpu.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define DIB_ALPHA_HAVE_X86 1
#endif

#include <cstddef>
#include <cstdint>

namespace DibNS {
namespace alpha {

// dst = pixel, all four bytes.
typedef void (*FillRowFn)(uint8_t* dst, size_t n, uint32_t pixel);
// dst = colour over dst (the straight-alpha rule of OverPixel in AlphaKernels.cpp).
typedef void (*OverRowFn)(uint8_t* dst, size_t n, uint32_t argb);
// The alpha byte of every pixel becomes alpha; the colour bytes stay.
typedef void (*SetAlphaRowFn)(uint8_t* dst, size_t n, unsigned alpha);
// In place: colour bytes scaled by the pixel's own alpha, c = (c * a + 127) / 255; alpha stays.
typedef void (*PremultiplyRowFn)(uint8_t* dst, size_t n);
// In place, the inverse: c = min(255, (c * 255 + a / 2) / a); a pixel of alpha 0 becomes 0, 0, 0, 0.
typedef void (*UnpremultiplyRowFn)(uint8_t* dst, size_t n);
// dst = colour over dst with its alpha scaled by a coverage m in 0..255, m = max(B, G, R) of the coverage
// pixel: the colour's alpha becomes (a * m + 127) / 255, then OverPixel. coverage and dst must not overlap.
typedef void (*CoverOverRowFn)(uint8_t* dst, const uint8_t* coverage, size_t n, uint32_t argb);

struct AlphaKernels {
    const char* name;
    FillRowFn fillRow;
    OverRowFn overRow;
    SetAlphaRowFn setAlphaRow;
    PremultiplyRowFn premultiplyRow;
    UnpremultiplyRowFn unpremultiplyRow;
    CoverOverRowFn coverOverRow;
};

// round(t / 255) for 0 <= t <= 255 * 255, which equals (t + 127) / 255 truncated: (t + 128 + ((t + 128) >> 8)) >> 8.
// Each intermediate stays below 65536, so 16-bit lanes compute it. Checked exhaustively by the tests.
constexpr unsigned RoundDiv255(unsigned t) { return (t + 128u + ((t + 128u) >> 8)) >> 8; }

// The set for one level, or null when this build has none for it. Does not check the CPU.
const AlphaKernels* AlphaKernelsForLevel(SimdLevel level);
// The best set for ActiveSimdLevel() (DIB_SIMD caps it), chosen on first use and then fixed.
const AlphaKernels& ActiveAlphaKernels();

extern const AlphaKernels kScalarAlphaKernels;
#if defined(DIB_ALPHA_HAVE_X86)
// Defined by AlphaKernels_sse2.cpp and AlphaKernels_avx2.cpp; null when the compiler could not build them.
const AlphaKernels* Sse2AlphaKernelSet();
const AlphaKernels* Avx2AlphaKernelSet();
#endif

}  // namespace alpha
}  // namespace DibNS
