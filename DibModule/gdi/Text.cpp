// Placeholder until the text operations land.
#include "core/DibBitmapData.h"

namespace DibNS {

bool CDibDrawAction::DrawTextW(CDibBitmap*, const wchar_t*, const RECT*, UINT) { return true; }
bool CDibDrawAction::DrawTextW(CDibBitmap*, const wchar_t*, const RECT*, UINT, const RECT*) { return true; }
bool CDibDrawAction::DrawTextExW(CDibBitmap*, const wchar_t*, const RECT*, UINT, HFONT, COLORREF) { return true; }
bool CDibDrawAction::DrawTextExW(CDibBitmap*, const wchar_t*, const RECT*, UINT, const RECT*, HFONT, COLORREF) {
    return true;
}
bool CDibDrawAction::DrawTextExW(CDibBitmap*, const wchar_t*, const RECT*, UINT, HFONT, COLORREF, COLORREF) {
    return true;
}
bool CDibDrawAction::DrawTextExW(CDibBitmap*, const wchar_t*, const RECT*, UINT, const RECT*, HFONT, COLORREF,
                                 COLORREF) {
    return true;
}

}  // namespace DibNS
