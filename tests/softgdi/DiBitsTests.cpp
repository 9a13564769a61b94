// SetDIBitsToDevice from pixel memory that is the destination's own: the result is that of the same
// call from a copy of the memory, whichever way the rows and columns move.
#include "DrawSupport.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using drawtest::Surface;

TEST(SetDIBitsToDevice, FromTheDestinationsOwnPixelsActsAsFromACopy) {
    const int kW = 9, kH = 7;
    const BITMAPINFO info = dibtest::SectionInfo(kW, kH);
    const POINT moves[] = {{1, 1}, {-1, -1}, {2, -1}, {-2, 3}, {0, 0}};
    for (const POINT& move : moves) {
        SCOPED_TRACE(testing::Message() << "moved by " << move.x << "," << move.y);
        Surface own(kW, kH), expected(kW, kH);
        own.Number();
        expected.Number();
        const uint32_t* pixels = &own.at(0, kH - 1);  // bottom-up: the last row first in memory
        const std::vector<uint32_t> copy(pixels, pixels + kW * kH);
        ASSERT_EQ(SetDIBitsToDevice(expected.dc(), move.x, move.y, kW, kH, 0, 0, 0, kH, copy.data(), &info,
                                    DIB_RGB_COLORS),
                  kH);
        ASSERT_EQ(SetDIBitsToDevice(own.dc(), move.x, move.y, kW, kH, 0, 0, 0, kH, pixels, &info, DIB_RGB_COLORS), kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) EXPECT_EQ(own.at(x, y), expected.at(x, y)) << x << "," << y;
    }
}

}  // namespace
