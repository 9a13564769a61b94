// Presenting a bitmap, or a region of it, on a caller's DC. The bitmap is selected into a pooled
// memory DC that serves as the source of one transfer; DrawDibToDC hands the pixel memory over
// directly instead. A selected section is addressed top-down, so caller coordinates need no flip.
// The region transfers clip their rectangles first, in 64 bits, to the bitmap and to the DC's clip
// box (StretchGeometry.h): the services see only rectangles inside both, with extents that fit.
#include "core/NoThrow.h"
#include "core/Rect64.h"
#include "gdi/BorrowedDC.h"
#include "gdi/GdiSupport.h"
#include "gdi/StretchGeometry.h"

#include <vector>

namespace DibNS {
namespace {

// The clip box of hdc; false for an invalid DC or an empty box, where nothing draws.
bool DrawableBox(HDC hdc, RECT& box) {
    const int clip = GetClipBox(hdc, &box);
    return clip != ERROR && clip != NULLREGION;
}

// Runs transfer(x, y, width, height, srcX, srcY, srcWidth, srcHeight) for each part of the transfer
// of src (pixels of the bitmap) onto dst (pixels of a DC whose clip box is box) that draws, keeping the
// caller's scale. xs and ys hold the parts of each axis (emptied first). May throw std::bad_alloc unless
// both have room for kMaxAxisPieces.
template <class Transfer>
void ForEachPartIn(const RECT& box, const DibBitmapData& data, const Rect64& dst, const Rect64& src,
                   std::vector<AxisPiece>& xs, std::vector<AxisPiece>& ys, Transfer transfer) {
    xs.clear();
    ys.clear();
    StretchPieces(AxisSpan{dst.left, dst.Width()}, AxisSpan{src.left, src.Width()},
                  AxisLimits{data.Width(), box.left, box.right}, true, xs);
    if (xs.empty()) return;
    StretchPieces(AxisSpan{dst.top, dst.Height()}, AxisSpan{src.top, src.Height()},
                  AxisLimits{data.Height(), box.top, box.bottom}, false, ys);
    for (const AxisPiece& y : ys)
        for (const AxisPiece& x : xs)
            transfer(x.dst, y.dst, x.dstExtent, y.dstExtent, x.src, y.src, x.srcExtent, y.srcExtent);
}

// As ForEachPartIn for hdc's clip box. Nothing runs for an invalid DC or an empty clip box, nor when
// the parts cannot be listed.
template <class Transfer>
void ForEachPart(HDC hdc, const DibBitmapData& data, const Rect64& dst, const Rect64& src, Transfer transfer) {
    RECT box;
    if (!DrawableBox(hdc, box)) return;
    NoThrow([&] {
        std::vector<AxisPiece> xs, ys;
        ForEachPartIn(box, data, dst, src, xs, ys, transfer);
        return true;
    });
}

void StretchParts(HDC hdc, HDC from, const DibBitmapData& data, const Rect64& dst, const Rect64& src) {
    ForEachPart(hdc, data, dst, src, [&](int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
        StretchBlt(hdc, x, y, w, h, from, sx, sy, sw, sh, SRCCOPY);
    });
}

}  // namespace

bool StretchDrawEach(CDibBitmap* target, const CDibBitmap* source, const StretchJob* jobs, size_t count, bool* drawn) {
    if (drawn) *drawn = false;
    if (!target || !source || target == source) return false;
    if (!HasSection(source) || count == 0) return true;
    CBorrowedDC dc(DibBitmapAccess::Of(*target).hBitmap);
    if (!dc.Selected()) return true;
    const DibBitmapData& data = DibBitmapAccess::Of(*source);
    CBorrowedDC pooled(data.hBitmap);
    SetStretchBltMode(dc.Get(), COLORONCOLOR);
    // The target's DC and its clip box stay the same for every job: asked once. With room for the most
    // parts an axis can have, listing the parts of a job cannot fail, so either every job draws or none.
    RECT box;
    if (!pooled.Selected() || !DrawableBox(dc.Get(), box)) return true;
    NoThrow([&] {
        std::vector<AxisPiece> xs, ys;
        xs.reserve(kMaxAxisPieces);
        ys.reserve(kMaxAxisPieces);
        for (size_t i = 0; i < count; ++i)
            ForEachPartIn(box, data, jobs[i].dst, jobs[i].src, xs, ys,
                          [&](int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
                              StretchBlt(dc.Get(), x, y, w, h, pooled.Get(), sx, sy, sw, sh, SRCCOPY);
                          });
        if (drawn) *drawn = true;
        return true;
    });
    return true;
}

bool CDibDrawAction::DrawToDC(HDC hdc, const CDibBitmap* bitmap, int x, int y) {
    if (!HasSection(bitmap)) return false;
    const DibBitmapData& data = DibBitmapAccess::Of(*bitmap);
    CBorrowedDC pooled(data.hBitmap);
    if (pooled.Selected()) BitBlt(hdc, x, y, data.Width(), data.Height(), pooled.Get(), 0, 0, SRCCOPY);
    return true;
}

bool CDibDrawAction::DrawDibToDC(HDC hdc, const CDibBitmap* bitmap, int x, int y) {
    if (!bitmap) return false;
    const DibBitmapData& data = DibBitmapAccess::Of(*bitmap);
    const int width = data.Width();
    const int height = data.Height();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // positive: rows are read bottom-up, as stored
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
    SetStretchBltMode(hdc, COLORONCOLOR);
    const int lines = SetDIBitsToDevice(hdc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                                        static_cast<UINT>(height), data.pBits, &info, DIB_RGB_COLORS);
    return lines == height;
}

bool CDibDrawAction::DrawRectToDC(HDC hdc, const CDibBitmap* bitmap, const RECT* destRect, int srcX, int srcY) {
    if (!HasSection(bitmap) || !destRect) return false;
    const DibBitmapData& data = DibBitmapAccess::Of(*bitmap);
    CBorrowedDC pooled(data.hBitmap);
    if (pooled.Selected()) {
        // Unscaled: the source region has the destination's extents, so clipping it shifts the
        // destination with it.
        const Rect64 dst = Rect64::Of(*destRect);
        const Rect64 src{srcX, srcY, srcX + dst.Width(), srcY + dst.Height()};
        ForEachPart(hdc, data, dst, src, [&](int x, int y, int w, int h, int sx, int sy, int, int) {
            BitBlt(hdc, x, y, w, h, pooled.Get(), sx, sy, SRCCOPY);
        });
    }
    return true;
}

bool CDibDrawAction::StretchDrawToDC(HDC hdc, const CDibBitmap* bitmap, const RECT& destRect, const RECT& srcRect) {
    // An empty bitmap has nothing to stretch; selecting nothing would stretch the pooled DC's
    // default 1x1 bitmap instead.
    if (!HasSection(bitmap)) return true;
    const DibBitmapData& data = DibBitmapAccess::Of(*bitmap);
    CBorrowedDC pooled(data.hBitmap);
    SetStretchBltMode(hdc, COLORONCOLOR);
    if (pooled.Selected()) StretchParts(hdc, pooled.Get(), data, Rect64::Of(destRect), Rect64::Of(srcRect));
    return true;
}

bool CDibDrawAction::TransparentDrawToDC(HDC hdc, const CDibBitmap* bitmap, const RECT* destRect, const RECT* srcRect,
                                         COLORREF colorKey) {
    if (!HasSection(bitmap) || !destRect || !srcRect) return false;
    const DibBitmapData& data = DibBitmapAccess::Of(*bitmap);
    CBorrowedDC pooled(data.hBitmap);
    const Rect64 dst = Rect64::Of(*destRect), src = Rect64::Of(*srcRect);
    // The colour-keyed copy never mirrors: negative extents draw nothing, as do zero ones.
    if (pooled.Selected() && !dst.Empty() && !src.Empty())
        ForEachPart(hdc, data, dst, src, [&](int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
            TransparentBlt(hdc, x, y, w, h, pooled.Get(), sx, sy, sw, sh, colorKey);
        });
    return true;
}

}  // namespace DibNS
