// Row kernels of the in-memory compositing, one set per instruction-set level.
//
// Pointers are byte pointers with no alignment promise; n counts pixels (4 bytes each: B, G, R, A).
// Source and destination runs must not overlap (the blits stage aliased rows through a buffer);
// grayRow alone also accepts dst == src exactly, for a bitmap turned gray in place.
// Every variant gives exactly the bytes of the scalar reference in Kernels.cpp.
#pragma once

#include "core/Cpu.h"

#include <cstddef>
#include <cstdint>

namespace DibNS {
namespace compose {

// dst = src over dst, weighted by each source pixel's alpha a (not premultiplied); alpha byte 255.
typedef void (*AlphaRowFn)(uint8_t* dst, const uint8_t* src, size_t n);
// dst = dst at (255 - opacity) plus src at opacity, opacity in 0..255; alpha byte 255.
typedef void (*BlendRowFn)(uint8_t* dst, const uint8_t* src, size_t n, unsigned opacity);
// dst = gray of src: (B + G + R) / 3 in each colour byte, alpha kept.
typedef void (*GrayRowFn)(uint8_t* dst, const uint8_t* src, size_t n);

struct ComposeKernels {
    const char* name;
    AlphaRowFn alphaRow;
    BlendRowFn blendRow;
    GrayRowFn grayRow;
};

// The set for one level, or null when this build has none for it (non-x86, or a level without
// kernels of its own). Does not check the CPU: callers must not run a set the CPU lacks.
const ComposeKernels* KernelsForLevel(SimdLevel level);
// The best set for ActiveSimdLevel(), chosen on first use and then fixed.
const ComposeKernels& ActiveKernels();

// The variants, for tests and benchmarks that call them directly.
extern const ComposeKernels kScalarKernels;
#if defined(DIB_COMPOSE_HAVE_X86)
extern const ComposeKernels kSse2Kernels;
extern const ComposeKernels kAvx2Kernels;
#endif

}  // namespace compose
}  // namespace DibNS
