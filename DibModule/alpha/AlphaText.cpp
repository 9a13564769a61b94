// Text with coverage: the graphics services lay the text out and draw it white on black, antialiased, into
// a temporary section covering only the pixels the text may touch; its coverage then composites the colour
// over the target (AlphaKernels' coverOverRow). The layout is DrawTextExW's own, on both builds.
#include "DibModule.h"
#include "alpha/AlphaKernels.h"
#include "alpha/AlphaRects.h"
#include "errors/LastError.h"

#include <algorithm>
#include <cstring>

namespace DibNS {
namespace {

// What one thread keeps between calls, so that text with coverage costs about what the text itself costs:
// the antialiased copies of the last few fonts, and the coverage section (reused while it is big enough
// and not much bigger than asked). Both go with the thread.
class Scratch {
public:
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        for (Entry& e : m_fonts)
            if (e.font) DeleteObject(e.font);
    }

    // The caller's font (or the default GUI font) with antialiased quality: grayscale coverage, never
    // ClearType. Null when no such font could be made; the caller then draws with the font as it is.
    HFONT Antialiased(HFONT font) {
        HGDIOBJ base = font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT);
        LOGFONTW lf;
        if (!base || GetObjectW(base, sizeof(lf), &lf) != static_cast<int>(sizeof(lf))) return nullptr;
        lf.lfQuality = ANTIALIASED_QUALITY;
        for (Entry& e : m_fonts)
            if (e.font && memcmp(&e.logfont, &lf, sizeof(lf)) == 0) return e.font;
        HFONT made = CreateFontIndirectW(&lf);
        if (!made) return nullptr;
        Entry& slot = m_fonts[m_next++ % kFonts];
        if (slot.font) DeleteObject(slot.font);
        slot.font = made;
        slot.logfont = lf;
        return made;
    }

    // A zeroed section of at least w x h pixels; null when none can be made.
    CDibBitmap* Coverage(int w, int h) {
        SIZE size{};
        const bool fits = m_coverage.GetBitmapSize(size) && size.cx >= w && size.cy >= h &&
                          static_cast<int64_t>(size.cx) * size.cy <= 2 * static_cast<int64_t>(w) * h + 4096;
        if (fits) {
            memset(m_coverage.GetWriteDibData(), 0, static_cast<size_t>(m_coverage.GetDibByteSize()));
            return &m_coverage;
        }
        // Create gives zeroed pixels.
        return m_coverage.Create(w, h) ? &m_coverage : nullptr;
    }

    // After a call: a section far larger than a label's is not kept for the thread's life.
    void Trim() {
        if (m_coverage.GetDibByteSize() > kKeepBytes) m_coverage.Free();
    }

private:
    static constexpr size_t kFonts = 4;
    static constexpr int kKeepBytes = 4 << 20;
    struct Entry {
        HFONT font = nullptr;
        LOGFONTW logfont{};
    };
    Entry m_fonts[kFonts];
    size_t m_next = 0;
    CDibBitmap m_coverage;
};

Scratch& ThreadScratch() {
    static thread_local Scratch scratch;
    return scratch;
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
    Scratch& scratch = ThreadScratch();
    CDibBitmap* coverage = scratch.Coverage(static_cast<int>(area.Width()), static_cast<int>(area.Height()));
    if (!coverage) {
        SetLastDibError(DibError::OutOfMemory, "DrawTextOver: no %lld x %lld coverage section",
                        static_cast<long long>(area.Width()), static_cast<long long>(area.Height()));
        return false;
    }
    // The section is black, and the text is drawn white over it. Where it is larger than the area, only
    // the area's part (its top-left corner) is read.
    HFONT antialiased = scratch.Antialiased(font);
    const RECT textRect = moved.ToRect();
    CDibDrawAction::DrawTextExW(coverage, text, &textRect, format,
                                antialiased ? antialiased
                                : font      ? font
                                            : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
                                RGB(255, 255, 255));

    const alpha::AlphaKernels& k = alpha::ActiveAlphaKernels();
    const DibBitmapData& cover = DibBitmapAccess::Of(static_cast<const CDibBitmap&>(*coverage));
    const uint8_t* coverBits = static_cast<const uint8_t*>(cover.pBits);
    const size_t coverStride = static_cast<size_t>(cover.Width()) * 4;
    int64_t y = area.top;
    alpha::ForEachRow(*record, area, [&](uint8_t* row, size_t n) {
        const size_t coverRow = static_cast<size_t>(cover.Height() - 1 - (y - area.top));
        k.coverOverRow(row, coverBits + coverRow * coverStride, n, argb);
        ++y;
    });
    scratch.Trim();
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
