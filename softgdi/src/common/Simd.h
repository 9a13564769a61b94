// Whether softgdi's SIMD paths may run. They follow DIB_SIMD as the library's kernels do: "scalar"
// keeps every drawing call on its plain loops, so a test run with DIB_SIMD=scalar checks the scalar
// code of both; any other value (or none) allows the SSE2 paths the build has. Read once per process.
#pragma once

#include <cstdlib>
#include <cstring>

namespace softgdi {

inline bool SimdAllowed() {
    static const bool allowed = [] {
        const char* cap = std::getenv("DIB_SIMD");
        return !(cap && std::strcmp(cap, "scalar") == 0);
    }();
    return allowed;
}

}  // namespace softgdi
