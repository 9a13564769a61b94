// The BMP reader's pixel conversion: the scalar reference, and the choice of kernel. The SIMD variant
// lives beside it in BmpPixels_ssse3.cpp and is tested byte for byte against the reference.
#include "bmp/BmpPixels.h"

#include "core/Cpu.h"

namespace DibNS {

void Convert24To32Scalar(const uint8_t* src, uint8_t* dst, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
        src += 3;
        dst += 4;
    }
}

Convert24To32Fn ActiveConvert24To32() {
    static const Convert24To32Fn kernel = [] {
        Convert24To32Fn simd = Convert24To32Ssse3Kernel();
        return simd && ActiveSimdLevel() >= SimdLevel::SSSE3 ? simd : &Convert24To32Scalar;
    }();
    return kernel;
}

}  // namespace DibNS
