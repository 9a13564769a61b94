// Presenting a bitmap, or a region of it, on a caller's DC. The bitmap is selected into a pooled
// memory DC that serves as the source of one transfer; DrawDibToDC hands the pixel memory over
// directly instead. Coordinates reach the graphics services unchanged: a selected section is
// addressed top-down, and the services clip to both surfaces.
#include "gdi/BorrowedDC.h"
#include "gdi/GdiSupport.h"

namespace DibNS {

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
    if (pooled.Selected())
        BitBlt(hdc, destRect->left, destRect->top, Extent(destRect->left, destRect->right),
               Extent(destRect->top, destRect->bottom), pooled.Get(), srcX, srcY, SRCCOPY);
    return true;
}

bool CDibDrawAction::StretchDrawToDC(HDC hdc, const CDibBitmap* bitmap, const RECT& destRect, const RECT& srcRect) {
    // An empty bitmap has nothing to stretch; selecting nothing would stretch the pooled DC's
    // default 1x1 bitmap instead.
    if (!HasSection(bitmap)) return true;
    const DibBitmapData& data = DibBitmapAccess::Of(*bitmap);
    CBorrowedDC pooled(data.hBitmap);
    SetStretchBltMode(hdc, COLORONCOLOR);
    if (pooled.Selected())
        StretchBlt(hdc, destRect.left, destRect.top, Extent(destRect.left, destRect.right),
                   Extent(destRect.top, destRect.bottom), pooled.Get(), srcRect.left, srcRect.top,
                   Extent(srcRect.left, srcRect.right), Extent(srcRect.top, srcRect.bottom), SRCCOPY);
    return true;
}

bool CDibDrawAction::TransparentDrawToDC(HDC hdc, const CDibBitmap* bitmap, const RECT* destRect, const RECT* srcRect,
                                         COLORREF colorKey) {
    if (!HasSection(bitmap) || !destRect || !srcRect) return false;
    const DibBitmapData& data = DibBitmapAccess::Of(*bitmap);
    CBorrowedDC pooled(data.hBitmap);
    if (pooled.Selected())
        TransparentBlt(hdc, destRect->left, destRect->top, Extent(destRect->left, destRect->right),
                       Extent(destRect->top, destRect->bottom), pooled.Get(), srcRect->left, srcRect->top,
                       Extent(srcRect->left, srcRect->right), Extent(srcRect->top, srcRect->bottom), colorKey);
    return true;
}

}  // namespace DibNS
