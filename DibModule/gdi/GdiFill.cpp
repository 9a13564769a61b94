// Filling, framing and inverting a rectangle of a bitmap through a pooled memory DC. The graphics
// services clip fills and frames to the bitmap; inversion clips first, for its temporary bitmap. Every
// attribute changed on a pooled DC (its background colour) is put back, so these leave the pool's DCs
// as they found them.
#include "core/Rect64.h"
#include "gdi/BorrowedDC.h"
#include "gdi/GdiSupport.h"

#include <algorithm>
#include <cstdint>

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
    // The colour is laid over the rectangle by exclusive-or from a temporary bitmap filled with it.
    // The rectangle is clipped to the target first, in 64 bits, so the temporary is only as large as
    // what can change; an empty, inverted or wholly outside rectangle needs none and draws nothing.
    const DibBitmapData& t = DibBitmapAccess::Of(*target);
    const Rect64 r = Rect64::Of(*rect);
    const Rect64 clipped{std::max<int64_t>(r.left, 0), std::max<int64_t>(r.top, 0),
                         std::min<int64_t>(r.right, t.Width()), std::min<int64_t>(r.bottom, t.Height())};
    if (clipped.Empty()) return;
    const RECT area = clipped.ToRect();
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    CBorrowedDC a(t.hBitmap);
    CBorrowedDC b;
    CDibBitmap temporary;
    DibBitmapData& temp = DibBitmapAccess::Of(temporary);
    AllocateSection(temp, w, h);
    if (b.Select(temp.hBitmap) && a.Selected()) {
        const RECT whole{0, 0, w, h};
        OpaqueFill(b.Get(), &whole, color);
        BitBlt(a.Get(), area.left, area.top, w, h, b.Get(), 0, 0, SRCINVERT);
    }
    // A selected section cannot be deleted.
    b.Deselect();
    ReleaseSection(temp);
}

}  // namespace DibNS
