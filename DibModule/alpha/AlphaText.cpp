// Text with coverage: the graphics services lay the text out and draw it white on black, antialiased, into
// a temporary section covering only the pixels the text may touch; its coverage then composites the colour
// over the target (AlphaKernels' coverOverRow). The layout is DrawTextExW's own, on both builds.
#include "DibModule.h"
#include "alpha/AlphaKernels.h"
#include "alpha/AlphaRects.h"
#include "errors/LastError.h"

#include <algorithm>

namespace DibNS {
namespace {

// The caller's font (or the default GUI font) with antialiased quality: grayscale coverage, never
// ClearType. Null when no such font could be made; the caller then draws with the font as it is.
HFONT AntialiasedCopy(HFONT font) {
    HGDIOBJ base = font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT);
    LOGFONTW lf;
    if (!base || GetObjectW(base, sizeof(lf), &lf) != static_cast<int>(sizeof(lf))) return nullptr;
    lf.lfQuality = ANTIALIASED_QUALITY;
    return CreateFontIndirectW(&lf);
}

Rect64 Intersect(const Rect64& a, const Rect64& b) {
    const Rect64 r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
    return r.Empty() ? Rect64{0, 0, 0, 0} : r;
}

bool TextOver(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format, const RECT* rect, HFONT font,
              uint32_t argb) {
    DibBitmapData* record = alpha::PixelsOf(target, "DrawTextOver");
    if (!record) return false;
    if (!text || !rect) {
        SetLastDibError(DibError::InvalidArgument, "DrawTextOver: null %s", text ? "rectangle" : "text");
        return false;
    }
    if (format & DT_CALCRECT) {
        // Measuring draws nothing; DrawTextExW measures into a copy of the constant rectangle.
        CDibDrawAction::DrawTextExW(target, text, rect, format, font, 0);
        return true;
    }
    // The pixels the text may touch: the target's, inside the clip rectangle, and inside the text
    // rectangle unless DT_NOCLIP lets the text leave it.
    Rect64 area = alpha::ClipToBitmap(clipRect, record->Width(), record->Height());
    if (!(format & DT_NOCLIP)) area = Intersect(area, Rect64::Of(*rect));
    if (area.Empty() || (argb >> 24) == 0) return true;
    // The text rectangle as the temporary section sees it: moved by the area's corner.
    const Rect64 moved{rect->left - area.left, rect->top - area.top, rect->right - area.left, rect->bottom - area.top};
    if (!moved.Fits()) {
        SetLastDibError(DibError::InvalidArgument, "DrawTextOver: text rectangle too far outside the bitmap");
        return false;
    }
    CDibBitmap coverage;
    if (!coverage.Create(static_cast<int>(area.Width()), static_cast<int>(area.Height()))) {
        SetLastDibError(DibError::OutOfMemory, "DrawTextOver: no %lld x %lld coverage section",
                        static_cast<long long>(area.Width()), static_cast<long long>(area.Height()));
        return false;
    }
    // Create zeroes the section: black, and the text is drawn white over it.
    HFONT antialiased = AntialiasedCopy(font);
    const RECT textRect = moved.ToRect();
    CDibDrawAction::DrawTextExW(&coverage, text, &textRect, format,
                                antialiased ? antialiased
                                : font      ? font
                                            : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
                                RGB(255, 255, 255));
    if (antialiased) DeleteObject(antialiased);

    const alpha::AlphaKernels& k = alpha::ActiveAlphaKernels();
    const DibBitmapData& cover = DibBitmapAccess::Of(static_cast<const CDibBitmap&>(coverage));
    const uint8_t* coverBits = static_cast<const uint8_t*>(cover.pBits);
    const size_t coverStride = static_cast<size_t>(cover.Width()) * 4;
    int64_t y = area.top;
    alpha::ForEachRow(*record, area, [&](uint8_t* row, size_t n) {
        const size_t coverRow = static_cast<size_t>(cover.Height() - 1 - (y - area.top));
        k.coverOverRow(row, coverBits + coverRow * coverStride, n, argb);
        ++y;
    });
    return true;
}

}  // namespace

bool CDibAlpha::DrawTextOver(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format, HFONT font,
                             uint32_t argb) {
    return TextOver(target, text, nullptr, format, rect, font, argb);
}

bool CDibAlpha::DrawTextOver(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                             const RECT* rect, HFONT font, uint32_t argb) {
    if (!clipRect) {
        SetLastDibError(DibError::InvalidArgument, "DrawTextOver: null clip rectangle");
        return false;
    }
    return TextOver(target, text, clipRect, format, rect, font, argb);
}

}  // namespace DibNS
