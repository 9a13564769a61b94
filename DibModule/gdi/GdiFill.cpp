// Filling, framing and inverting a rectangle of a bitmap through a pooled memory DC. The graphics
// services clip the rectangle to the bitmap. Every attribute changed on a pooled DC (its background
// colour) is put back, so these leave the pool's DCs as they found them.
#include "core/MemoryDCPool.h"
#include "gdi/GdiSupport.h"

namespace DibNS {
namespace {

// Fills rect with color as a background: ExtTextOutW's opaque rectangle without text.
void OpaqueFill(HDC hdc, const RECT* rect, COLORREF color) {
    const COLORREF old = SetBkColor(hdc, color);
    if (old == CLR_INVALID) return;
    ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
    SetBkColor(hdc, old);
}

}  // namespace

void CDibDrawAction::FillColor(CDibBitmap* target, const RECT* rect, COLORREF color) {
    if (!HasSection(target) || !rect) return;
    HDC a = g_dcPool.Acquire();
    {
        ScopedSelect select(a, DibBitmapAccess::Of(*target).hBitmap);
        if (select.Selected()) OpaqueFill(a, rect, color);
    }
    if (a) g_dcPool.Release(a);
}

void CDibDrawAction::FrameRect(CDibBitmap* target, const RECT* rect, COLORREF color) {
    if (!HasSection(target) || !rect) return;
    HDC a = g_dcPool.Acquire();
    {
        ScopedSelect select(a, DibBitmapAccess::Of(*target).hBitmap);
        if (select.Selected()) {
            HBRUSH brush = CreateSolidBrush(color);
            ::FrameRect(a, rect, brush);
            DeleteObject(brush);
        }
    }
    if (a) g_dcPool.Release(a);
}

void CDibDrawAction::DrawInvert(CDibBitmap* target, const RECT* rect, COLORREF color) {
    if (!HasSection(target) || !rect) return;
    HDC a = g_dcPool.Acquire();
    CPooledDC guardA(a);
    ScopedSelect selectA(a, DibBitmapAccess::Of(*target).hBitmap);
    HDC b = g_dcPool.Acquire();
    CPooledDC guardB(b);
    const int w = Extent(rect->left, rect->right);
    const int h = Extent(rect->top, rect->bottom);
    {
        // The colour is laid over the rectangle by exclusive-or from a temporary bitmap of its size,
        // filled with the colour. An empty or inverted rectangle gets no temporary section and draws
        // nothing.
        CDibBitmap temporary;
        DibBitmapData& temp = DibBitmapAccess::Of(temporary);
        AllocateSection(temp, w, h);
        {
            ScopedSelect selectB(b, temp.hBitmap);
            if (selectA.Selected() && selectB.Selected()) {
                const RECT whole{0, 0, w, h};
                OpaqueFill(b, &whole, color);
                BitBlt(a, rect->left, rect->top, w, h, b, 0, 0, SRCINVERT);
            }
        }
        ReleaseSection(temp);
    }
    guardB.Disarm();
    if (b) g_dcPool.Release(b);
    selectA.Restore();
    guardA.Disarm();
    if (a) g_dcPool.Release(a);
}

}  // namespace DibNS
