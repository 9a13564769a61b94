// PNG row filters (filter method 0: None, Sub, Up, Average, Paeth), both ways, one set per instruction-set
// level.
//
// The SIMD files include only this header and the intrinsics (see compose/Kernels.h for why). Every variant
// gives exactly the bytes of the scalar reference in PngFilters.cpp. A row is n bytes; bpp is the bytes of
// one pixel rounded up to a whole byte (1 for the depths below 8 bits per pixel), 1 to 8, and n a multiple
// of bpp (any length when bpp is 1). prev is the row
// above as unfiltered bytes, or n zero bytes for the first row of an image or of an Adam7 pass. No kernel
// reads or writes a byte outside its n bytes of row, prev and out.
#pragma once

#include "core/Cpu.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define DIB_PNG_HAVE_X86 1
#endif

#include <cstddef>
#include <cstdint>

namespace DibNS {
namespace png {

enum PngFilterType : uint8_t { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterAverage = 3, kFilterPaeth = 4 };
constexpr unsigned kFilterTypes = 5;

// Undoes filter (0..4) on row in place.
typedef void (*UnfilterRowFn)(unsigned filter, uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp);
// out = row filtered by filter (0..4); out must not overlap row or prev.
typedef void (*FilterRowFn)(unsigned filter, const uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp,
                            uint8_t* out);
// The encoder's measure of a filtered row: the sum of its bytes taken as signed, |int8_t(b)|.
typedef uint64_t (*RowCostFn)(const uint8_t* p, size_t n);

struct PngFilterKernels {
    const char* name;
    UnfilterRowFn unfilter;
    FilterRowFn filter;
    RowCostFn cost;
};

// The Paeth predictor of the format: whichever of a (left), b (up), c (up-left) is nearest a + b - c,
// ties going to a, then b.
static inline uint8_t PaethPredict(int a, int b, int c) {
    const int pa = b > c ? b - c : c - b;
    const int pb = a > c ? a - c : c - a;
    const int s = a + b - 2 * c;
    const int pc = s < 0 ? -s : s;
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

extern const PngFilterKernels kScalarFilterKernels;
// The set for one level, or null when this build has none for it. Does not check the CPU.
const PngFilterKernels* FilterKernelsForLevel(SimdLevel level);
// The best set for ActiveSimdLevel(), chosen on first use and then fixed.
const PngFilterKernels& ActiveFilterKernels();

#if defined(DIB_PNG_HAVE_X86)
// Defined by PngFilters_sse2.cpp and PngFilters_avx2.cpp; null when the compiler could not build them.
const PngFilterKernels* Sse2FilterKernelSet();
const PngFilterKernels* Avx2FilterKernelSet();
#endif

}  // namespace png
}  // namespace DibNS
