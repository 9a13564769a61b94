// The scaling kernel sets this CPU can run, scalar first, for tests that hold every set to the same bytes.
#pragma once

#include "scale/ScaleKernels.h"

#include <vector>

namespace DibNS {
namespace scaletest {

inline std::vector<const scale::ScaleKernels*> RunnableSets() {
    std::vector<const scale::ScaleKernels*> out;
    const SimdLevel cpu = DetectCpuSimdLevel();
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::AVX2}) {
        const scale::ScaleKernels* k = scale::ScaleKernelsForLevel(level);
        if (k && level <= cpu) out.push_back(k);
    }
    return out;
}

}  // namespace scaletest
}  // namespace DibNS
