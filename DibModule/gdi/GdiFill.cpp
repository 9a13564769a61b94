// Filling, framing and inverting a rectangle of a bitmap through a pooled memory DC. The graphics
// services clip the rectangle to the bitmap. Every attribute changed on a pooled DC (its background
// colour) is put back, so these leave the pool's DCs as they found them.
#include "gdi/BorrowedDC.h"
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
    CBorrowedDC dc(DibBitmapAccess::Of(*target).hBitmap);
    if (dc.Selected()) OpaqueFill(dc.Get(), rect, color);
}

void CDibDrawAction::FrameRect(CDibBitmap* target, const RECT* rect, COLORREF color) {
    if (!HasSection(target) || !rect) return;
    CBorrowedDC dc(DibBitmapAccess::Of(*target).hBitmap);
    if (dc.Selected()) {
        HBRUSH brush = CreateSolidBrush(color);
        ::FrameRect(dc.Get(), rect, brush);
        DeleteObject(brush);
    }
}

void CDibDrawAction::DrawInvert(CDibBitmap* target, const RECT* rect, COLORREF color) {
    if (!HasSection(target) || !rect) return;
    CBorrowedDC a(DibBitmapAccess::Of(*target).hBitmap);
    CBorrowedDC b;
    const int w = Extent(rect->left, rect->right);
    const int h = Extent(rect->top, rect->bottom);
    // The colour is laid over the rectangle by exclusive-or from a temporary bitmap of its size,
    // filled with the colour. An empty or inverted rectangle gets no temporary section and draws
    // nothing.
    CDibBitmap temporary;
    DibBitmapData& temp = DibBitmapAccess::Of(temporary);
    AllocateSection(temp, w, h);
    if (b.Select(temp.hBitmap) && a.Selected()) {
        const RECT whole{0, 0, w, h};
        OpaqueFill(b.Get(), &whole, color);
        BitBlt(a.Get(), rect->left, rect->top, w, h, b.Get(), 0, 0, SRCINVERT);
    }
    // A selected section cannot be deleted.
    b.Deselect();
    ReleaseSection(temp);
}

}  // namespace DibNS
