// Text into a bitmap: the target's section is selected into a pooled memory DC and the graphics
// services' DrawTextW lays the text out and draws it.
#include "core/DibBitmapData.h"
#include "core/Rect64.h"
#include "gdi/BorrowedDC.h"

#include <algorithm>

namespace DibNS {
namespace {

// What one member of the family sets on the DC. Null pointers leave the step out.
struct TextAttributes {
    const RECT* clip;           // clip rectangle, or none
    HFONT font;                 // ignored when stockFont is set
    bool stockFont;             // the default GUI font
    const COLORREF* textColor;  // the text colour, or null for black
    const COLORREF* bkColor;    // OPAQUE with this colour, or TRANSPARENT
};

// Sets the background mode and the text colour a call draws with, each only where the DC's record says
// it holds another (or does not say); both are left set, and the record says what was set.
void SetTextAttributes(HDC hdc, PooledDCState& state, int bkMode, COLORREF textColor) {
    if (state.bkMode != bkMode) state.bkMode = SetBkMode(hdc, bkMode) != 0 ? bkMode : 0;
    if (state.textColor != textColor)
        state.textColor = SetTextColor(hdc, textColor) != CLR_INVALID ? textColor : CLR_INVALID;
}

// The text is drawn only when the target's section took in the borrowed DC; a measuring call's
// result is dropped either way, so every member returns true.
bool DrawTextThroughPool(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format,
                         const TextAttributes& attributes) {
    if (!target || !rect) return true;
    CBorrowedDC dc(DibBitmapAccess::Of(*target).hBitmap);
    if (!dc.Selected()) return true;
    const HDC hdc = dc.Get();

    SetTextAttributes(hdc, dc.State(), attributes.bkColor ? OPAQUE : TRANSPARENT,
                      attributes.textColor ? *attributes.textColor : RGB(0, 0, 0));
    if (attributes.bkColor) SetBkColor(hdc, *attributes.bkColor);
    HGDIOBJ previousFont = SelectObject(hdc, attributes.stockFont ? GetStockObject(DEFAULT_GUI_FONT)
                                                                  : static_cast<HGDIOBJ>(attributes.font));
    // Unless DT_NOCLIP is given, the text stays inside the rectangle (the area between its edges, put in
    // order): the clip region is the rectangle itself, met with the caller's clip rectangle. The graphics
    // services are not relied on for that; some let ink of a transparent line or a wrapped last line
    // reach past it.
    const bool measuring = (format & DT_CALCRECT) != 0;
    const bool keepInside = !measuring && !(format & DT_NOCLIP);
    Rect64 clip{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    if (keepInside) {
        clip = Rect64{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                      std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    }
    if (attributes.clip) {
        clip = Rect64{std::max<int64_t>(clip.left, attributes.clip->left),
                      std::max<int64_t>(clip.top, attributes.clip->top),
                      std::min<int64_t>(clip.right, attributes.clip->right),
                      std::min<int64_t>(clip.bottom, attributes.clip->bottom)};
    }
    if (!measuring && (keepInside || attributes.clip) && clip.Empty()) {  // nothing can show
        if (previousFont) SelectObject(hdc, previousFont);
        return true;
    }
    // softgdi's DrawTextW clips every line to the rectangle itself, exactly as the region would: there only
    // the caller's clip rectangle needs one.
#if defined(_WIN32)
    const bool needRegion = keepInside || attributes.clip;
#else
    const bool needRegion = attributes.clip != nullptr;
#endif
    HRGN region = nullptr;
    if (needRegion) {
        const RECT r = clip.ToRect();
        region = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        SelectClipRgn(hdc, region);  // a null region, when none could be made, leaves the text unclipped
    }
    // The rectangle is the caller's constant: a measuring call writes its extent into a copy, which is
    // then dropped. The string is constant too, so the service is never asked to rewrite it.
    RECT measured;
    LPRECT passed = const_cast<LPRECT>(rect);
    if (format & DT_CALCRECT) {
        measured = *rect;
        passed = &measured;
    }
    ::DrawTextW(hdc, text, -1, passed, format & ~static_cast<UINT>(DT_MODIFYSTRING));

    if (region) {
        SelectClipRgn(hdc, nullptr);
        DeleteObject(region);
    }
    if (previousFont) SelectObject(hdc, previousFont);
    return true;
}

}  // namespace

bool CDibDrawAction::DrawTextW(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format) {
    return DrawTextThroughPool(target, text, rect, format, TextAttributes{nullptr, nullptr, true, nullptr, nullptr});
}

bool CDibDrawAction::DrawTextW(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                               const RECT* rect) {
    return DrawTextThroughPool(target, text, rect, format, TextAttributes{clipRect, nullptr, true, nullptr, nullptr});
}

bool CDibDrawAction::DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format, HFONT font,
                                 COLORREF textColor) {
    return DrawTextThroughPool(target, text, rect, format, TextAttributes{nullptr, font, false, &textColor, nullptr});
}

bool CDibDrawAction::DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                                 const RECT* rect, HFONT font, COLORREF textColor) {
    return DrawTextThroughPool(target, text, rect, format, TextAttributes{clipRect, font, false, &textColor, nullptr});
}

bool CDibDrawAction::DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format, HFONT font,
                                 COLORREF textColor, COLORREF bkColor) {
    return DrawTextThroughPool(target, text, rect, format, TextAttributes{nullptr, font, false, &textColor, &bkColor});
}

bool CDibDrawAction::DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                                 const RECT* rect, HFONT font, COLORREF textColor, COLORREF bkColor) {
    return DrawTextThroughPool(target, text, rect, format, TextAttributes{clipRect, font, false, &textColor, &bkColor});
}

}  // namespace DibNS
