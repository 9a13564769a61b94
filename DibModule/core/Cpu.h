// Which SIMD kernels this CPU can run, decided once per process.
//
// The level is the best the CPU supports, capped by the environment variable DIB_SIMD
// (scalar | sse2 | ssse3 | avx2), so tests and CI can force every path. Non-x86 builds are always scalar.
#pragma once

namespace DibNS {

enum class SimdLevel { Scalar = 0, SSE2 = 1, SSSE3 = 2, AVX2 = 3 };

// The level in force: detected on first use, then fixed.
SimdLevel ActiveSimdLevel();
// What the CPU supports, ignoring DIB_SIMD.
SimdLevel DetectCpuSimdLevel();
// Parses a DIB_SIMD value; unknown or empty text gives fallback.
SimdLevel ParseSimdLevel(const char* text, SimdLevel fallback);
const char* SimdLevelName(SimdLevel level);

}  // namespace DibNS
