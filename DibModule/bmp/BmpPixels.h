// Pixel conversion kernels of the BMP reader, shared by the reader, its SIMD variants and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace DibNS {

// Converts count pixels of 3 bytes (B, G, R) at src into 4-byte pixels (B, G, R, 255) at dst.
// Reads exactly 3 * count bytes and writes exactly 4 * count bytes; the buffers must not overlap.
using Convert24To32Fn = void (*)(const uint8_t* src, uint8_t* dst, size_t count);

// The reference: one pixel at a time.
void Convert24To32Scalar(const uint8_t* src, uint8_t* dst, size_t count);
// The SSSE3 kernel, or null when this build has none (non-x86 targets).
Convert24To32Fn Convert24To32Ssse3Kernel();
// The kernel for ActiveSimdLevel(), chosen on first use and then fixed.
Convert24To32Fn ActiveConvert24To32();

}  // namespace DibNS
