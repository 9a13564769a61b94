// Solid brushes, FillRect, FrameRect and the opaque background of ExtTextOutW. All of them write the
// colour with alpha 0, as the platform does.
#include "raster/Raster.h"

#include <softgdi/draw.h>

#include <algorithm>

using namespace softgdi;

namespace {

bool BrushPixel(HBRUSH handle, uint32_t& pixel, bool& hollow) {
    auto brush = LookupAs<Brush>(handle, OBJ_BRUSH);
    if (!brush) return false;
    hollow = brush->hollow;
    pixel = ColorToPixel(brush->color);
    return true;
}

}  // namespace

extern "C" {

HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = std::make_shared<Brush>();
    brush->color = color;
    return static_cast<HBRUSH>(Register(brush));
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    uint32_t pixel = 0;
    bool hollow = false;
    DrawDest dest;
    if (!rect || !BrushPixel(brush, pixel, hollow) || !DestOf(hdc, dest)) return 0;
    if (hollow) return 1;
    // An inverted rectangle is not swapped but filled from the far edge + 1 back to the near one.
    int64_t left = rect->left, right = rect->right, top = rect->top, bottom = rect->bottom;
    if (left > right) {
        const int64_t l = right + 1;
        right = left + 1;
        left = l;
    }
    if (top > bottom) {
        const int64_t t = bottom + 1;
        bottom = top + 1;
        top = t;
    }
    FillClipped(dest, left, top, right, bottom, pixel);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    uint32_t pixel = 0;
    bool hollow = false;
    DrawDest dest;
    if (!rect || !BrushPixel(brush, pixel, hollow) || !DestOf(hdc, dest)) return 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top) return 0;
    if (hollow) return 1;
    const int64_t l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    FillClipped(dest, l, t, r, t + 1, pixel);          // top row
    FillClipped(dest, l, b - 1, r, b, pixel);          // bottom row
    FillClipped(dest, l, t + 1, l + 1, b - 1, pixel);  // left column
    FillClipped(dest, r - 1, t + 1, r, b - 1, pixel);  // right column
    return 1;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
    (void)x;
    (void)y;
    (void)text;
    (void)count;
    (void)dx;
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    if (!(options & ETO_OPAQUE) || !rect) return TRUE;
    DrawDest dest;
    if (!DestOf(hdc, dest)) return FALSE;
    // The opaque rectangle is normalised (swapped) when inverted, unlike FillRect's.
    FillClipped(dest, std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                std::max(rect->left, rect->right), std::max(rect->top, rect->bottom), ColorToPixel(dc->bkColor));
    return TRUE;
}

}  // extern "C"
