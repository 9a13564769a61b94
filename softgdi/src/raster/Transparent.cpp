// TransparentBlt: a stretched copy that skips the pixels of one colour.
//
// What Windows itself does, where it and the documentation part: a pixel is transparent when its red,
// green and blue equal the key's (its alpha is not compared), and it is left exactly as it was; a copied
// pixel gets alpha 0, whatever the source's alpha (not "copied over" as documented). Reductions sample
// like COLORONCOLOR; the AND of whole groups seen under one emulator is not followed.
#include "raster/Raster.h"
#include "raster/Stretch.h"
#include "raster/StretchRows.h"

#include <softgdi/draw.h>

#include <algorithm>

using namespace softgdi;

extern "C" BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                               int wSrc, int hSrc, UINT colorKey) {
    // Nothing is mirrored: a negative extent is refused.
    if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return FALSE;
    StretchCopy copy;
    const StretchStart start = OpenStretch(hdcDest, hdcSrc, wDest, hDest, wSrc, hSrc, copy);
    if (start != StretchStart::Ready) return start == StretchStart::Nothing ? TRUE : FALSE;

    // The key is read as every other colour is: a palette index names an entry of the default palette
    // (black past its end), and any other high byte is ignored.
    const uint32_t key = ColorToPixel(colorKey);

    if (!SampleAxes(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, false, false, copy)) return TRUE;
    StageSource(copy, false);
    const Surface32& src = copy.src;
    const AxisMap& xm = copy.xm;
    const AxisMap& ym = copy.ym;
    const int n = xm.Count();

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
        uint32_t* d = copy.dest.surface.Row(ym.first + i) + xm.first;
        for (int x = 0; x < n; ++x) {
            const uint32_t v = row[x] & 0x00FFFFFF;
            if (v != key) d[x] = v;
        }
    }
    return TRUE;
}
