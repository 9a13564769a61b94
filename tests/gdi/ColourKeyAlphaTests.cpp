// The alpha byte after a colour-keyed copy, on every build: a copied pixel gets alpha 0 whatever the
// source's alpha; a pixel under a key-coloured source pixel keeps its colour (and, on softgdi, its
// alpha too, as on Windows).
#include "gdi/GdiTestSupport.h"

using namespace gditest;
using DibNS::CDibDrawAction;

TEST(ColourKeyAlpha, CopiedPixelsGetAlphaZeroAndTransparentOnesKeepTheirColour) {
    const COLORREF key = RGB(0x55, 0x55, 0x55);
    const uint32_t source[4] = {0xFFAAAAAA, 0x00555555, 0x80123456, 0x01020304};
    const uint32_t target[4] = {0xCC222222, 0xDD333333, 0x7F444444, 0x00666666};
    CDibBitmap src = Make(4, 1, 0);
    CDibBitmap dst = Make(4, 1, 0);
    for (int x = 0; x < 4; ++x) {
        dibtest::SetPixelAt(src, x, 0, source[x]);
        dibtest::SetPixelAt(dst, x, 0, target[x]);
    }
    const RECT r{0, 0, 4, 1};
    EXPECT_TRUE(CDibDrawAction::TransparentDrawTo(&dst, &src, &r, &r, key));
    EXPECT_EQ(Pixel(dst, 0, 0), 0x00AAAAAAu);
    EXPECT_EQ(Pixel(dst, 2, 0), 0x00123456u);
    EXPECT_EQ(Pixel(dst, 3, 0), 0x00020304u);
    EXPECT_EQ(Pixel(dst, 1, 0) & 0x00FFFFFF, 0x00333333u);
#if !defined(_WIN32)
    EXPECT_EQ(Pixel(dst, 1, 0), 0xDD333333u);  // one emulator clears this alpha; Windows and softgdi do not
#endif
}
