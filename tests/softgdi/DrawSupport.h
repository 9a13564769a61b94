// Fixtures of softgdi's drawing tests: a 32-bit section selected into its own memory DC, with pixel
// access in top-down coordinates.
#pragma once

#include <softgdi/windows.h>

#include "support/Bitmaps.h"
#include "support/Surface.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace drawtest {

using dibtest::Surface;

// Pixels as "x" for a value equal to the sentinel (unchanged) and the value in decimal otherwise,
// so mismatches print readably.
inline std::string Describe(const std::vector<uint32_t>& pixels, uint32_t sentinel) {
    std::string out;
    for (uint32_t p : pixels) {
        if (!out.empty()) out += ' ';
        out += p == sentinel ? std::string(".") : std::to_string(p);
    }
    return out;
}

}  // namespace drawtest
