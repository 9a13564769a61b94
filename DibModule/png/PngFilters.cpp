// The reference PNG row filters, byte by byte as the format defines them, and the choice of a set.
#include "png/PngFilters.h"

namespace DibNS {
namespace png {
namespace {

// Gives the reference bytes for undoing and applying the five PNG row filters, the reference cost
// of a filtered row, and the choice of one kernel set for the process. Undoing works in place from
// left to right, so the left neighbour at i - bpp is already restored when byte i needs it;
// applying reads the input row alone and writes elsewhere. The vector sets call
// kScalarFilterKernels for first pixels, cost tails and the pixel sizes they leave out, so a
// change to these loops changes their results too.
void UnfilterRowScalar(unsigned filter, uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp) {
    // Clamped to n, so a row shorter than one pixel keeps the lead loops inside it.
    const size_t lead = bpp < n ? bpp : n;
    switch (filter) {
        case kFilterSub:
            for (size_t i = lead; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
            break;
        case kFilterUp:
            for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
            break;
        case kFilterAverage:
            for (size_t i = 0; i < lead; ++i) row[i] = static_cast<uint8_t>(row[i] + (prev[i] >> 1));
            // The sum is an int, so its ninth bit survives the halving: (255 + 255) >> 1 is 255.
            for (size_t i = lead; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
            break;
        case kFilterPaeth:
            // With left and up-left both zero the predictor always yields the byte above, so the
            // first pixel is treated as Up.
            for (size_t i = 0; i < lead; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
            for (size_t i = lead; i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + PaethPredict(row[i - bpp], prev[i], prev[i - bpp]));
            break;
        default: break;  // None
    }
}

void FilterRowScalar(unsigned filter, const uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp, uint8_t* out) {
    const size_t lead = bpp < n ? bpp : n;
    switch (filter) {
        case kFilterSub:
            for (size_t i = 0; i < lead; ++i) out[i] = row[i];
            for (size_t i = lead; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
            break;
        case kFilterUp:
            for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - prev[i]);
            break;
        case kFilterAverage:
            for (size_t i = 0; i < lead; ++i) out[i] = static_cast<uint8_t>(row[i] - (prev[i] >> 1));
            for (size_t i = lead; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + prev[i]) >> 1));
            break;
        case kFilterPaeth:
            for (size_t i = 0; i < lead; ++i) out[i] = static_cast<uint8_t>(row[i] - prev[i]);
            for (size_t i = lead; i < n; ++i)
                out[i] = static_cast<uint8_t>(row[i] - PaethPredict(row[i - bpp], prev[i], prev[i - bpp]));
            break;
        // None, and an unknown filter number as well, copies the row so that out is always filled.
        default:
            for (size_t i = 0; i < n; ++i) out[i] = row[i];
            break;
    }
}

uint64_t RowCostScalar(const uint8_t* p, size_t n) {
    uint64_t sum = 0;
    // Distance from zero as a signed byte: 200 stands for -56 and adds 56, while 128 adds 128.
    for (size_t i = 0; i < n; ++i) sum += p[i] < 128 ? p[i] : 256u - p[i];
    return sum;
}

}  // namespace

const PngFilterKernels kScalarFilterKernels = {"scalar", UnfilterRowScalar, FilterRowScalar, RowCostScalar};

const PngFilterKernels* FilterKernelsForLevel(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return &kScalarFilterKernels;
#if defined(DIB_PNG_HAVE_X86)
        case SimdLevel::SSE2: return Sse2FilterKernelSet();
        case SimdLevel::AVX2: return Avx2FilterKernelSet();
#endif
        default: return nullptr;
    }
}

const PngFilterKernels& ActiveFilterKernels() {
    // A function-local static is initialised once even when several threads arrive together.
    static const PngFilterKernels* const chosen = [] {
        // The best set at or below the active level: SSSE3 has no set of its own and runs SSE2's.
        for (int level = static_cast<int>(ActiveSimdLevel()); level > 0; --level)
            if (const PngFilterKernels* k = FilterKernelsForLevel(static_cast<SimdLevel>(level))) return k;
        // Reached when no level above 0 offers a set.
        return &kScalarFilterKernels;
    }();
    return *chosen;
}

}  // namespace png
}  // namespace DibNS
