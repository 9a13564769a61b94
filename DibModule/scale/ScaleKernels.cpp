// Scalar reference kernels of the resampling: they define the exact bytes every SIMD variant must give.
// All arithmetic is on non-negative integers; "/" truncates.
#include "scale/ScaleKernels.h"

namespace DibNS {
namespace scale {
namespace {

void PremultiplyRowScalar(uint16_t* dst, const uint8_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i, dst += 4, src += 4) {
        const uint32_t a = src[3];
        // The product peaks at 255 * 255 * 16449 = 1069596225, inside 32 bits. For c = 200, a =
        // 128 it gives 6425, beside a wide alpha of 8192. Even c = 255 floors to exactly a * 64,
        // so no colour exceeds its alpha.
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint16_t>((src[c] * a * 16449u) >> 16);
        dst[3] = static_cast<uint16_t>(a << 6);
    }
}

void HorizontalRowScalar(uint16_t* dst, const uint16_t* src, const ScaleTaps* taps, const int16_t* weights, size_t n) {
    for (size_t i = 0; i < n; ++i, dst += 4) {
        const uint16_t* p = src + static_cast<size_t>(taps[i].first) * 4;
        const int16_t* w = weights + taps[i].offset;
        for (int c = 0; c < 4; ++c) {
            // Starting at half of kScaleOne rounds to nearest: two weights of 8192 on values 64
            // and 129 give 97. With weights summing to kScaleOne the total stays below 2^28.
            int32_t sum = 1 << (kScaleShift - 1);
            for (uint32_t k = 0; k < taps[i].count; ++k) sum += w[k] * p[4 * k + c];
            dst[c] = static_cast<uint16_t>(sum >> kScaleShift);
        }
    }
}

void Horizontal2RowScalar(uint16_t* dst, const uint16_t* src, const uint32_t* first, const uint32_t* pairs, size_t n) {
    for (size_t i = 0; i < n; ++i, dst += 4) {
        const uint16_t* p = src + static_cast<size_t>(first[i]) * 4;
        // Pixel first[i] + 1 is read even when w1 is 0, so it must exist in the row buffer.
        const int32_t w0 = static_cast<int32_t>(pairs[i] & 0xFFFFu), w1 = static_cast<int32_t>(pairs[i] >> 16);
        for (int c = 0; c < 4; ++c)
            dst[c] = static_cast<uint16_t>((w0 * p[c] + w1 * p[4 + c] + (1 << (kScaleShift - 1))) >> kScaleShift);
    }
}

// The colour byte of a premultiplied wide value v at wide alpha A (both 0 ... 16320, v <= A).
inline uint8_t Unpremultiply(int32_t v, int32_t A) {
    if (A == 0) return 0;
    // This is floor(255 * v / A + 1/2) in integers: v = 6425 at A = 8192 gives 3284942 / 16384 =
    // 200. While v <= A the quotient cannot pass 255; the clamp below matters only beyond that.
    const int32_t c = (510 * v + A) / (2 * A);
    return static_cast<uint8_t>(c > 255 ? 255 : c);
}

void VerticalRowScalar(uint8_t* dst, const uint16_t* const* rows, const int16_t* weights, size_t count, size_t n) {
    for (size_t i = 0; i < n; ++i, dst += 4) {
        int32_t v[4];
        for (int c = 0; c < 4; ++c) {
            int32_t sum = 1 << (kScaleShift - 1);
            for (size_t k = 0; k < count; ++k) sum += weights[k] * rows[k][4 * i + c];
            v[c] = sum >> kScaleShift;
        }
        // Division waits until all four sums are done, because each colour needs the filtered
        // alpha v[3], not that of a single row.
        for (int c = 0; c < 3; ++c) dst[c] = Unpremultiply(v[c], v[3]);
        dst[3] = static_cast<uint8_t>((v[3] + 32) >> 6);
    }
}

}  // namespace

// Initialised by position, so the order must follow the fields of ScaleKernels. The null entries
// are the optional kernels, which callers must test before calling.
const ScaleKernels kScalarScaleKernels = {"scalar",
                                          PremultiplyRowScalar,
                                          HorizontalRowScalar,
                                          Horizontal2RowScalar,
                                          VerticalRowScalar,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr};

const ScaleKernels* ScaleKernelsForLevel(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return &kScalarScaleKernels;
#if defined(DIB_SCALE_HAVE_X86)
        case SimdLevel::SSE2: return Sse2ScaleKernelSet();
        // Can itself be null, when the AVX2 file was built without AVX2 support.
        case SimdLevel::AVX2: return Avx2ScaleKernelSet();
#endif
        default: return nullptr;
    }
}

const ScaleKernels& ActiveScaleKernels() {
    static const ScaleKernels* const chosen = [] {
        // A level without a set is passed over for the next lower one; level 0 is left to the
        // scalar return, so the result is never null.
        for (int level = static_cast<int>(ActiveSimdLevel()); level > 0; --level)
            if (const ScaleKernels* k = ScaleKernelsForLevel(static_cast<SimdLevel>(level))) return k;
        return &kScalarScaleKernels;
    }();
    return *chosen;
}

}  // namespace scale
}  // namespace DibNS
