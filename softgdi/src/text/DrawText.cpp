// DrawTextW: the format decoded, prefixes taken out, the text broken into lines, placed in the
// rectangle and measured, then painted on the DC's surface (see DrawTextSteps.h for each step).
#include "text/DrawTextSteps.h"

#include <algorithm>

using namespace softgdi;
using namespace softgdi::drawtext;

extern "C" int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    auto dc = LookupDC(hdc);
    if (!dc || !text || !rect) return 0;
    auto font = SelectedFontObject(*dc);
    auto real = font ? Realise(*font) : nullptr;
    if (!real) return 0;
    const fonts::Metrics& m = real->metrics();
    const Format f = ParseFormat(format);

    std::vector<char32_t> chars;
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
    const size_t n = chars.size();
    chars.push_back(U'.');
    fonts::GlyphRun run;
    real->Lookup(chars.data(), chars.size(), run);
    chars.pop_back();
    const fonts::Glyph* const* glyphs = run.glyphs();

    const Layout layout(chars, glyphs, f.expandTabs, static_cast<int64_t>(f.tabChars) * m.aveCharWidth);
    const int64_t width = static_cast<int64_t>(rect->right) - rect->left;
    std::vector<Line> lines;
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
    Target target = DrawTarget(*dc);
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
    style.color = ColorToPixel(dc->textColor);
    style.background = ColorToPixel(dc->bkColor);
    style.opaque = dc->bkMode == OPAQUE;
    style.underline = font->logfont.lfUnderline != 0;
    style.strikeOut = font->logfont.lfStrikeOut != 0;
    PaintLines(*target.surface, clip, f, *rect, *real, layout, glyphs, lines, placement, prefixAt, style);
    return result;
}
