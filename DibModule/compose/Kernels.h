// Row kernels of the in-memory compositing, one set per instruction-set level.
//
// The SIMD files include only this header and the intrinsics: an inline function they shared with
// the rest of the library could be emitted with their instruction set and picked by the linker
// for everyone. Keep this header free of anything they would call.
//
// Pointers are byte pointers with no alignment promise; n counts pixels (4 bytes each: B, G, R, A).
// Source and destination runs must not overlap (the blits stage aliased rows through a buffer);
// grayRow alone also accepts dst == src exactly, for a bitmap turned gray in place.
// Every variant gives exactly the bytes of the scalar reference in Kernels.cpp.
#pragma once

#include "core/Cpu.h"
#include "rowcopy/RowCopy.h"

// x86 builds compile SSE2 and AVX2 kernels (each file with its own instruction-set flag); the CPU
// check at run time decides which may run.
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define DIB_COMPOSE_HAVE_X86 1
#endif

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
// dst = src, all four bytes of n pixels. The runs must not overlap at all (not even dst == src).
typedef void (*CopyRowFn)(uint8_t* dst, const uint8_t* src, size_t n);
// n pixels of a row tiled with a period of `period` pixels from tile, starting `phase` pixels into it
// (phase < period): dst pixel i = tile pixel (phase + i) % period. dst and tile must not overlap.
typedef void (*TileRowFn)(uint8_t* dst, const uint8_t* tile, size_t period, size_t phase, size_t n);

// The row as its pieces: the rest of the period from phase, then whole periods, the last one cut.
// Static: each kernel file compiles its own copy for its instruction set, and none may stand in for
// another's at link time (one built for AVX2 would then run in the scalar set).
template <class Copy>
static inline void TileRowBy(Copy copy, uint8_t* dst, const uint8_t* tile, size_t period, size_t phase, size_t n) {
    size_t done = period - phase < n ? period - phase : n;
    copy(dst, tile + phase * 4, done);
    while (done < n) {
        const size_t count = n - done < period ? n - done : period;
        copy(dst + done * 4, tile, count);
        done += count;
    }
}

struct ComposeKernels {
    const char* name;
    AlphaRowFn alphaRow;
    BlendRowFn blendRow;
    GrayRowFn grayRow;
    CopyRowFn copyRow;
    TileRowFn tileRow;
};

// Exact integer identities the SIMD kernels compute with in 16-bit lanes (pmulhuw keeps the high half
// of a 16 x 16-bit product). Each holds over the whole stated range, checked exhaustively by the tests.
// x / 255 for 0 <= x <= 255 * 255: pmulhuw by 0x8081, then a shift by 7.
constexpr unsigned Div255(unsigned x) { return (x * 0x8081u) >> 23; }
// x * f / 255 for 0 <= x <= 255 and a constant 1 <= f <= 254: pmulhuw by 257 * f + 1.
constexpr unsigned ScaleBy255ths(unsigned x, unsigned f) { return (x * (257u * f + 1u)) >> 16; }
// x * f / 255 for 0 <= x, f <= 255, f varying per lane: pmulhuw of 256 * x + 1 by 257 * f, then a
// shift by 8. Both operands are bytes where they already stand, or one shuffle away.
constexpr unsigned MulDiv255(unsigned x, unsigned f) { return ((256u * x + 1u) * (257u * f)) >> 24; }
// x / 3 for 0 <= x <= 3 * 255: pmulhuw by 21846.
constexpr unsigned Div3(unsigned x) { return (x * 21846u) >> 16; }

// Row copies of at least kOwnCopyFrom bytes and below kOwnCopyTo may run the kernels' own vector loop,
// which copyRow takes where rowcopy/RowCopy.h says it is faster than memcpy (in the Windows builds for
// every row); the blits send shorter rows of a block straight to memcpy, without a call per row.
#if defined(_WIN32)
constexpr size_t kOwnCopyFrom = 0;
constexpr size_t kOwnCopyTo = ~static_cast<size_t>(0);
#else
constexpr size_t kOwnCopyFrom = dibrowcopy::kOwnCopyFrom;
constexpr size_t kOwnCopyTo = dibrowcopy::kOwnCopyTo;
#endif

// The set for one level, or null when this build has none for it (non-x86, or a level without
// kernels of its own). Does not check the CPU: callers must not run a set the CPU lacks.
const ComposeKernels* KernelsForLevel(SimdLevel level);
// The best set for ActiveSimdLevel(), chosen on first use and then fixed.
const ComposeKernels& ActiveKernels();

extern const ComposeKernels kScalarKernels;
#if defined(DIB_COMPOSE_HAVE_X86)
// Defined by Kernels_sse2.cpp and Kernels_avx2.cpp; null when the compiler could not build them.
const ComposeKernels* Sse2KernelSet();
const ComposeKernels* Avx2KernelSet();
// The vector copy loops of those sets alone, whatever the length (copyRow sends some lengths to memcpy),
// so the tests reach every length of the loop; null as above.
CopyRowFn Sse2CopyLoop();
CopyRowFn Avx2CopyLoop();
#endif

}  // namespace compose
}  // namespace DibNS
