// TransparentBlt: a stretched copy that skips the pixels of one colour.
//
// Observed platform behaviour differs from the documentation here (it ANDs reduced groups, compares
// the alpha byte with the key and clears the alpha of the whole rectangle); softgdi does what the
// documentation says: COLORONCOLOR sampling, red, green and blue compared, the alpha copied over.
#include "raster/Raster.h"
#include "raster/StretchRows.h"

#include <softgdi/draw.h>

#include <algorithm>

using namespace softgdi;

extern "C" BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                               int ySrc, int wSrc, int hSrc, UINT colorKey) {
    if (!LookupDC(hdcDest) || !LookupDC(hdcSrc)) return FALSE;
    // Nothing is mirrored: a negative extent is refused.
    if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return FALSE;
    DrawDest dest;
    if (!DestOf(hdcDest, dest)) return FALSE;
    if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;
    std::shared_ptr<Bitmap> keepSource;
    Surface32 src;
    if (!SourceOf(hdcSrc, keepSource, src)) return FALSE;

    // A key with a high byte other than 0 or 2 (PALETTERGB) names no colour and matches no pixel.
    const uint32_t high = colorKey >> 24;
    const bool keyed = high == 0 || high == 2;
    const uint32_t key = ColorToPixel(colorKey & 0x00FFFFFF);

    AxisMap xm, ym;
    BuildAxis(xDest, wDest, xSrc, wSrc, dest.bounds.left, dest.bounds.right, src.width, true, false, xm);
    BuildAxis(yDest, hDest, ySrc, hSrc, dest.bounds.top, dest.bounds.bottom, src.height, false, false, ym);
    const int n = xm.Count();
    if (n == 0 || ym.Count() == 0) return TRUE;

    // Within one surface, read from a copy of the source rows so no written pixel is read back.
    std::vector<uint32_t> copy;
    if (src.bits == dest.surface.bits) {
        const int x0 = xm.src.front(), x1 = xm.src.back() + 1;
        const int y0 = ym.src.front(), y1 = ym.src.back() + 1;
        const int w = x1 - x0, h = y1 - y0;
        copy.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            memcpy(&copy[static_cast<size_t>(y) * w], src.Row(y0 + y) + x0, static_cast<size_t>(w) * 4);
        src.bits = reinterpret_cast<uint8_t*>(copy.data());
        src.width = w;
        src.height = h;
        src.stride = w * 4;
        src.topDown = true;
        for (int& v : xm.src) v -= x0;
        for (int& v : ym.src) v -= y0;
    }

    // Each distinct source row is stretched once into a scratch row; destination rows that repeat
    // it reuse the scratch row.
    const int* tab = xm.src.data();
    const RowPlan plan = PlanRow(tab, n);
    const bool identity = plan.shape == RowShape::Copy;
    std::vector<uint32_t> scratch(identity ? 0 : static_cast<size_t>(n));
    const uint32_t* row = nullptr;
    int rowSy = -1;
    for (int i = 0; i < ym.Count(); ++i) {
        const int sy = ym.src[i];
        if (sy != rowSy) {
            const uint32_t* s = src.Row(sy);
            if (identity) {
                row = s + tab[0];
            } else {
                StretchRow(plan, scratch.data(), s, tab, n);
                row = scratch.data();
            }
            rowSy = sy;
        }
        uint32_t* d = dest.surface.Row(ym.first + i) + xm.first;
        if (!keyed) {
            memcpy(d, row, static_cast<size_t>(n) * 4);
            continue;
        }
        for (int x = 0; x < n; ++x) {
            const uint32_t v = row[x];
            if (((v ^ key) & 0x00FFFFFF) != 0) d[x] = v;
        }
    }
    return TRUE;
}
