// AlphaBlend: a stretched copy composited over the destination with the source's premultiplied alpha, a
// constant alpha, or both. Sampling is COLORONCOLOR's (drops or repeats pixels, never interpolates); the
// arithmetic is in the header.
#include "raster/Raster.h"
#include "raster/Stretch.h"

#include <softgdi/draw.h>
#include <softgdi/gdi.h>

using namespace softgdi;

namespace {

inline uint32_t Scale(uint32_t v, uint32_t k) { return (v * k + 127) / 255; }

// s' over d, every byte: s' + (d * (255 - a) + 127) / 255, at most 255.
inline uint32_t Over(uint32_t s, uint32_t d, uint32_t a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t v = ((s >> shift) & 0xFF) + Scale((d >> shift) & 0xFF, 255 - a);
        if (v > 255) v = 255;
        out |= v << shift;
    }
    return out;
}

}  // namespace

extern "C" BOOL AlphaBlend(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                           int wSrc, int hSrc, BLENDFUNCTION blend) {
    if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0 || blend.BlendOp != AC_SRC_OVER ||
        (blend.AlphaFormat != 0 && blend.AlphaFormat != AC_SRC_ALPHA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    StretchCopy copy;
    const StretchStart start = OpenStretch(hdcDest, hdcSrc, wDest, hDest, wSrc, hSrc, copy);
    if (start == StretchStart::Fail) return FALSE;
    // The source rectangle must lie inside the source bitmap, whatever the destination.
    if (xSrc < 0 || ySrc < 0 || static_cast<int64_t>(xSrc) + wSrc > copy.src.width ||
        static_cast<int64_t>(ySrc) + hSrc > copy.src.height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (start == StretchStart::Nothing) return TRUE;
    if (!SampleAxes(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, false, false, copy)) return TRUE;
    StageSource(copy, false);

    const uint32_t k = blend.SourceConstantAlpha;
    const bool perPixel = blend.AlphaFormat == AC_SRC_ALPHA;
    const AxisMap& xm = copy.xm;
    const AxisMap& ym = copy.ym;
    for (int i = 0; i < ym.Count(); ++i) {
        const uint32_t* s = copy.src.Row(ym.src[i]);
        uint32_t* d = copy.dest.surface.Row(ym.first + i) + xm.first;
        for (int x = 0; x < xm.Count(); ++x) {
            uint32_t p = s[xm.src[x]];
            if (k != 255)
                p = Scale(p & 0xFF, k) | Scale((p >> 8) & 0xFF, k) << 8 | Scale((p >> 16) & 0xFF, k) << 16 |
                    Scale(p >> 24, k) << 24;
            if (!perPixel) p = (p & 0x00FFFFFF) | Scale(255, k) << 24;  // the constant alone weighs the source
            d[x] = Over(p, d[x], p >> 24);
        }
    }
    return TRUE;
}
