// Placeholder until the drawing operations land.
#include "core/DibBitmapData.h"

namespace DibNS {

bool CDibDrawAction::DrawToDC(HDC, const CDibBitmap*, int, int) { return false; }
bool CDibDrawAction::DrawDibToDC(HDC, const CDibBitmap*, int, int) { return false; }
bool CDibDrawAction::DrawRectToDC(HDC, const CDibBitmap*, const RECT*, int, int) { return false; }
bool CDibDrawAction::StretchDrawToDC(HDC, const CDibBitmap*, const RECT&, const RECT&) { return false; }
bool CDibDrawAction::TransparentDrawToDC(HDC, const CDibBitmap*, const RECT*, const RECT*, COLORREF) { return false; }
bool CDibDrawAction::StretchDrawTo(CDibBitmap*, const CDibBitmap*, const RECT&, const RECT&) { return false; }
bool CDibDrawAction::TransparentDrawTo(CDibBitmap*, const CDibBitmap*, int, int, const RECT*, COLORREF) { return false; }
bool CDibDrawAction::TransparentDrawTo(CDibBitmap*, const CDibBitmap*, const RECT*, const RECT*, COLORREF) {
    return false;
}
void CDibDrawAction::FillColor(CDibBitmap*, const RECT*, COLORREF) {}
void CDibDrawAction::FrameRect(CDibBitmap*, const RECT*, COLORREF) {}
void CDibDrawAction::DrawInvert(CDibBitmap*, const RECT*, COLORREF) {}

}  // namespace DibNS
