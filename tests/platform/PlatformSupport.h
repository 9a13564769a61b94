// Fixtures of the tests of the platform's own calls, as Windows is recorded to behave. These tests run
// on both builds: against softgdi natively and against the Windows build's graphics services under
// Wine. Where Wine's own conformance tests mark Wine as differing from Windows (todo_wine), a check
// says so and is made only natively.
#pragma once

#include "support/LiveObjects.h"
#include "support/Bitmaps.h"
#include "support/Surface.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platformtest {

#if defined(_WIN32)
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif

// The platform tests' surfaces are top-down unless a test asks otherwise.
class Surface : public dibtest::Surface {
public:
    Surface(int width, int height, bool topDown = true) : dibtest::Surface(width, height, topDown) {}
};

}  // namespace platformtest
