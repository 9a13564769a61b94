// Scalar reference kernels: written for clarity, they define the exact bytes every SIMD variant
// must reproduce. All arithmetic is on non-negative integers; "/" truncates.
#include "compose/Kernels.h"

#include <cstring>

namespace DibNS {
namespace compose {
namespace {

// For each colour byte c: c = s*a/255 + d*(255-a)/255, each term truncated on its own, so the sum
// never exceeds 255 (it can fall one below the quotient of the whole weighted sum). Alpha byte 255;
// the destination's old alpha is not read.
void AlphaRowScalar(uint8_t* dst, const uint8_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i, dst += 4, src += 4) {
        const unsigned a = src[3];
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>(src[c] * a / 255 + dst[c] * (255 - a) / 255);
        dst[3] = 255;
    }
}

// For each colour byte c: c = d*(255-o)/255 + s*o/255, each term truncated on its own. Alpha byte
// 255; neither alpha is read.
void BlendRowScalar(uint8_t* dst, const uint8_t* src, size_t n, unsigned opacity) {
    const unsigned k = 255 - opacity;
    for (size_t i = 0; i < n; ++i, dst += 4, src += 4) {
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>(dst[c] * k / 255 + src[c] * opacity / 255);
        dst[3] = 255;
    }
}

// gray = (B + G + R) / 3 truncated (0..255) in bytes 0..2; byte 3 (alpha) copied.
void GrayRowScalar(uint8_t* dst, const uint8_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i, dst += 4, src += 4) {
        const uint8_t gray = static_cast<uint8_t>((src[0] + src[1] + src[2]) / 3);
        dst[0] = gray;
        dst[1] = gray;
        dst[2] = gray;
        dst[3] = src[3];
    }
}

// A plain copy of 4 * n bytes; the SIMD variants differ only in speed.
void CopyRowScalar(uint8_t* dst, const uint8_t* src, size_t n) { memcpy(dst, src, n * 4); }

void TileRowScalar(uint8_t* dst, const uint8_t* tile, size_t period, size_t phase, size_t n) {
    TileRowBy(CopyRowScalar, dst, tile, period, phase, n);
}

}  // namespace

const ComposeKernels kScalarKernels = {"scalar",      AlphaRowScalar, BlendRowScalar,
                                       GrayRowScalar, CopyRowScalar,  TileRowScalar};

const ComposeKernels* KernelsForLevel(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return &kScalarKernels;
#if defined(DIB_COMPOSE_HAVE_X86)
        case SimdLevel::SSE2: return Sse2KernelSet();
        case SimdLevel::AVX2: return Avx2KernelSet();
#endif
        default: return nullptr;
    }
}

const ComposeKernels& ActiveKernels() {
    static const ComposeKernels* const chosen = [] {
        // The best set at or below the active level: SSSE3 has no set of its own and runs SSE2's.
        for (int level = static_cast<int>(ActiveSimdLevel()); level > 0; --level)
            if (const ComposeKernels* k = KernelsForLevel(static_cast<SimdLevel>(level))) return k;
        return &kScalarKernels;
    }();
    return *chosen;
}

}  // namespace compose
}  // namespace DibNS
