// DrawTextW: the format decoded, prefixes taken out, the text broken into lines, placed in the
// rectangle and measured, then painted on the DC's surface (see DrawTextSteps.h for each step).
#include "text/DrawTextSteps.h"

#include <algorithm>

using namespace softgdi;
using namespace softgdi::drawtext;

namespace {

// The buffers of the calls on one thread, kept from call to call so that a call allocates nothing; a
// call that grew one past kKept entries gives its memory back when it ends.
struct Scratch {
    std::vector<char32_t> chars;
    std::vector<const fonts::Glyph*> glyphs;
    std::vector<Line> lines;
};

constexpr size_t kKept = 4096;

class ScratchBuffers {
public:
    ScratchBuffers() : m_scratch(Buffers()) {}
    ~ScratchBuffers() {
        if (m_scratch.chars.capacity() > kKept) std::vector<char32_t>().swap(m_scratch.chars);
        if (m_scratch.glyphs.capacity() > kKept) std::vector<const fonts::Glyph*>().swap(m_scratch.glyphs);
        if (m_scratch.lines.capacity() > kKept) std::vector<Line>().swap(m_scratch.lines);
    }
    ScratchBuffers(const ScratchBuffers&) = delete;
    ScratchBuffers& operator=(const ScratchBuffers&) = delete;
    Scratch* operator->() const { return &m_scratch; }

private:
    static Scratch& Buffers() {
        thread_local Scratch scratch;
        return scratch;
    }
    Scratch& m_scratch;
};

}  // namespace

// The DC, its font and its bitmap are looked up once, under one hold of the handle table's lock; the
// realised font's lock is then held for the rest of the call (glyphs and bitmaps are taken under it
// with no lock or reference count of their own).
extern "C" int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    const HGDIOBJ systemFont = StockFont(SYSTEM_FONT);  // made on first use, so asked before the table's lock
    const Selection selection = LookupSelection(hdc, systemFont);
    if (!selection.dc || !text || !rect) return 0;
    const DeviceContext& dc = *selection.dc;
    Font* font = static_cast<Font*>(selection.font.get());
    auto real = font ? Realise(*font) : nullptr;
    if (!real) return 0;
    const fonts::Metrics& m = real->metrics();
    const Format f = ParseFormat(format);

    const ScratchBuffers scratch;
    std::vector<char32_t>& chars = scratch->chars;
    DecodeText(text, count, chars);
    const bool empty = chars.empty();
    // A count of 0 (not an empty string) is text of no characters: one line height comes back and the
    // rectangle is left as it was, measuring or not.
    if (count == 0) {
        const int line = m.height + ((f.flags & DT_EXTERNALLEADING) ? m.externalLeading : 0);
        return line == 0 ? 1 : line;
    }
    const size_t prefixAt = f.prefixes ? StripPrefixes(chars) : kNone;

    // One lookup for every glyph of the call, the ellipsis dot last.
    fonts::RealFont::PaintSession session(*real);
    const size_t n = chars.size();
    chars.push_back(U'.');
    scratch->glyphs.resize(chars.size());
    session.Lookup(chars.data(), chars.size(), scratch->glyphs.data());
    chars.pop_back();
    const fonts::Glyph* const* glyphs = scratch->glyphs.data();

    const Layout layout(chars, glyphs, f.expandTabs, static_cast<int64_t>(f.tabChars) * m.aveCharWidth);
    const int64_t width = static_cast<int64_t>(rect->right) - rect->left;
    std::vector<Line>& lines = scratch->lines;
    lines.clear();
    BreakLines(layout, f, width, lines);
    // The end of the text that does not fit is cut and "..." put after what does. Measuring takes the
    // text's last line; drawing takes the last line drawn, which also ends in "..." whenever the
    // rectangle's bottom stops the drawing before the end of the text (even one line end short of it).
    // In an inverted rectangle (a negative width) nothing is shortened: the text is drawn whole.
    // The empty line that follows a word too wide for its line at a line end is not the text's last
    // line there: the word is.
    const int64_t dotsWidth = 3 * static_cast<int64_t>(glyphs[n]->advance);
    auto lastLine = [&]() -> Line& {
        const size_t k = lines.size();
        const bool trailing = k > 1 && lines[k - 1].begin == lines[k - 1].end && lines[k - 2].end == lines[k - 1].begin;
        return lines[trailing ? k - 2 : k - 1];
    };
    const bool ellipsis = f.ellipsis && width >= 0;
    if (ellipsis && (f.flags & DT_CALCRECT)) FitEllipsis(layout, dotsWidth, width, lastLine());
    const Placement placement = PlaceLines(f, m, *rect, lines);
    if (ellipsis && !(f.flags & DT_CALCRECT)) {
        if (placement.cut) FitEllipsis(layout, dotsWidth, width, lines.back(), lines.back().end < n);
        else FitEllipsis(layout, dotsWidth, width, lastLine());
    }
    // An empty text measures one line, wherever the alignment would put it; a text placed so that its
    // height comes out 0 reports 1, since 0 means failure.
    const int height = empty ? static_cast<int>(placement.lineHeight) : placement.result;
    const int result = height == 0 ? 1 : height;

    if (f.flags & DT_CALCRECT) {
        int64_t widest = 0;
        for (const Line& line : lines) widest = std::max(widest, line.extent);
        rect->right = empty ? rect->left : ClampLong(rect->left + widest);
        if (empty) rect->bottom = f.singleLine ? ClampLong(static_cast<int64_t>(rect->top) + height) : rect->top;
        else rect->bottom = ClampLong(static_cast<int64_t>(rect->top) + height);
        return result;
    }

    // A screen DC has nothing to draw on, and softgdi draws text on 32-bit surfaces only (a new memory
    // DC's 1x1 monochrome bitmap gets none): the text is laid out and measured all the same.
    Target target = DrawTarget(dc, selection.bitmap);
    if (!target.surface || target.surface->bitCount != 32) return result;
    // Clipped to the rectangle with its edges put in order: text centred or pushed up out of an
    // inverted rectangle still shows where it overlaps it.
    RECT clip = target.bounds;
    if (!(f.flags & DT_NOCLIP)) {
        clip.left = std::max(clip.left, std::min(rect->left, rect->right));
        clip.top = std::max(clip.top, std::min(rect->top, rect->bottom));
        clip.right = std::min(clip.right, std::max(rect->left, rect->right));
        clip.bottom = std::min(clip.bottom, std::max(rect->top, rect->bottom));
    }
    if (empty || clip.right <= clip.left || clip.bottom <= clip.top) return result;

    PaintStyle style;
    style.color = ColorToPixel(dc.textColor);
    style.background = ColorToPixel(dc.bkColor);
    style.opaque = dc.bkMode == OPAQUE;
    style.underline = font->logfont.lfUnderline != 0;
    style.strikeOut = font->logfont.lfStrikeOut != 0;
    PaintLines(*target.surface, clip, f, *rect, session, layout, glyphs, lines, placement, prefixAt, style);
    return result;
}
