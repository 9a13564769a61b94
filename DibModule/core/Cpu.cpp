/*
 * Turns CPUID feature bits and an environment override into one SIMD level. Detection climbs from
 * scalar towards AVX2 and stops at the first missing feature; the override is parsed with the
 * detected level as its fallback, and the lower of the two is kept in a function-local static.
 */
#include "Cpu.h"

#include <cstdlib>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define DIB_X86_GNU 1
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <intrin.h>
#define DIB_X86_MSVC 1
#endif

namespace DibNS {
namespace {

#if defined(DIB_X86_GNU) || defined(DIB_X86_MSVC)
// Fills regs in the order EAX, EBX, ECX, EDX on both compilers; the bit tests in
// DetectCpuSimdLevel rely on it.
void Cpuid(unsigned leaf, unsigned sub, unsigned regs[4]) {
#if defined(DIB_X86_GNU)
    __cpuid_count(leaf, sub, regs[0], regs[1], regs[2], regs[3]);
#else
    int r[4];
    __cpuidex(r, static_cast<int>(leaf), static_cast<int>(sub));
    for (int i = 0; i < 4; ++i) regs[i] = static_cast<unsigned>(r[i]);
#endif
}

// XGETBV faults unless the OS has enabled XSAVE, so the osxsave bit must be tested before this is
// called.
unsigned long long Xgetbv0() {
#if defined(DIB_X86_GNU)
    unsigned eax, edx;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
#else
    return _xgetbv(0);
#endif
}
#endif

}  // namespace

SimdLevel DetectCpuSimdLevel() {
#if defined(DIB_X86_GNU) || defined(DIB_X86_MSVC)
    unsigned r[4];
    Cpuid(0, 0, r);
    const unsigned maxLeaf = r[0];
    if (maxLeaf < 1) return SimdLevel::Scalar;
    Cpuid(1, 0, r);
    const bool sse2 = (r[3] >> 26) & 1;
    const bool ssse3 = (r[2] >> 9) & 1;
    const bool osxsave = (r[2] >> 27) & 1;
    const bool avx = (r[2] >> 28) & 1;
    if (!sse2) return SimdLevel::Scalar;
    if (!ssse3) return SimdLevel::SSE2;
    bool avx2 = false;
    // The && order guards the XGETBV call. Both mask bits must be set: a value of 7 passes, while
    // 3 leaves the level at SSSE3.
    if (maxLeaf >= 7 && osxsave && avx && (Xgetbv0() & 0x6) == 0x6) {  // the OS saves XMM and YMM state
        Cpuid(7, 0, r);
        avx2 = (r[1] >> 5) & 1;
    }
    return avx2 ? SimdLevel::AVX2 : SimdLevel::SSSE3;
#else
    return SimdLevel::Scalar;
#endif
}

// The match is exact and case-sensitive, so "AVX2" gives the fallback.
SimdLevel ParseSimdLevel(const char* text, SimdLevel fallback) {
    if (!text) return fallback;
    if (strcmp(text, "scalar") == 0) return SimdLevel::Scalar;
    if (strcmp(text, "sse2") == 0) return SimdLevel::SSE2;
    if (strcmp(text, "ssse3") == 0) return SimdLevel::SSSE3;
    if (strcmp(text, "avx2") == 0) return SimdLevel::AVX2;
    return fallback;
}

const char* SimdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return "scalar";
        case SimdLevel::SSE2: return "sse2";
        case SimdLevel::SSSE3: return "ssse3";
        case SimdLevel::AVX2: return "avx2";
    }
    return "scalar";
}

SimdLevel ActiveSimdLevel() {
    static const SimdLevel level = [] {
        const SimdLevel cpu = DetectCpuSimdLevel();
        const SimdLevel cap = ParseSimdLevel(getenv("DIB_SIMD"), cpu);
        // Relies on the enumerators ascending with capability: avx2 requested on an SSSE3 machine
        // stays SSSE3.
        return cap < cpu ? cap : cpu;
    }();
    return level;
}

}  // namespace DibNS
