// DrawTextW: prefix handling, line breaking, alignment, ellipsis and tabs, then glyphs blended into
// the DC's surface.
//
// Geometry follows what the platform does with the same font: each line is one tmHeight tall (plus
// tmExternalLeading with DT_EXTERNALLEADING); a centred line starts at left + (width - extent) / 2
// and a right-aligned one at right - extent; DT_VCENTER puts a single line at
// top + (height - lineHeight + 1) / 2. A line broken by DT_WORDBREAK keeps the blanks at its end: they
// count toward its extent, as far as they fit, when it is left-aligned; not when it is centred or
// right-aligned.
// Positions are 64-bit, so no rectangle or text length can overflow them.
#include "text/FontObject.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace softgdi {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

struct Line {
    size_t begin = 0;
    size_t end = 0;      // characters drawn: begin .. end - 1
    int64_t extent = 0;  // width used to align and measure the line
    bool ellipsis = false;
};

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t'; }

class Layout {
public:
    Layout(const std::vector<char32_t>& chars, const fonts::Glyph* const* glyphs, bool expandTabs, int64_t tabWidth)
        : m_chars(chars), m_glyphs(glyphs), m_expandTabs(expandTabs), m_tabWidth(std::max<int64_t>(tabWidth, 1)) {}

    // Advance of character i when the pen is at pen (measured from the start of its line).
    int64_t Advance(size_t i, int64_t pen) const {
        if (m_expandTabs && m_chars[i] == U'\t') return (pen / m_tabWidth + 1) * m_tabWidth - pen;
        return m_glyphs[i]->advance;
    }

    int64_t Width(size_t begin, size_t end) const {
        int64_t pen = 0;
        for (size_t i = begin; i < end; ++i) pen += Advance(i, pen);
        return pen;
    }

    // Breaks characters begin .. end - 1 into lines no wider than width where blanks and hyphens allow;
    // a word wider than the line stays whole on a line of its own.
    void Wrap(size_t begin, size_t end, int64_t width, bool keepTrailingBlanks, std::vector<Line>& lines) const {
        size_t start = begin;
        while (true) {
            int64_t pen = 0;
            size_t breakContentEnd = kNone, breakNext = kNone;
            int64_t breakContentWidth = 0;
            size_t i = start;
            bool broke = false;
            while (i < end) {
                if (IsBlank(m_chars[i])) {
                    const size_t contentEnd = i;
                    const int64_t contentWidth = pen;
                    while (i < end && IsBlank(m_chars[i])) {
                        pen += Advance(i, pen);
                        ++i;
                    }
                    if (contentEnd > start) {
                        breakContentEnd = contentEnd;
                        breakNext = i;
                        breakContentWidth = contentWidth;
                    }
                    continue;
                }
                const int64_t advance = Advance(i, pen);
                if (pen + advance > width && breakNext != kNone) {
                    // The blanks at the break belong to the line as far as they fit in it.
                    Line line;
                    line.begin = start;
                    line.end = breakContentEnd;
                    line.extent = breakContentWidth;
                    while (keepTrailingBlanks && line.end < breakNext) {
                        const int64_t blank = Advance(line.end, line.extent);
                        if (line.extent + blank > width) break;
                        line.extent += blank;
                        ++line.end;
                    }
                    lines.push_back(line);
                    start = breakNext;
                    broke = true;
                    break;
                }
                pen += advance;
                ++i;
                if (m_chars[i - 1] == U'-' && i < end && !IsBlank(m_chars[i])) {
                    breakContentEnd = i;
                    breakNext = i;
                    breakContentWidth = pen;
                }
            }
            if (broke) continue;
            Line line;
            line.begin = start;
            line.end = end;
            line.extent = pen;
            lines.push_back(line);
            return;
        }
    }

private:
    const std::vector<char32_t>& m_chars;
    const fonts::Glyph* const* m_glyphs;
    bool m_expandTabs;
    int64_t m_tabWidth;
};

LONG ClampLong(int64_t v) { return static_cast<LONG>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX)); }

// Pixel writes on a 32-bit surface, limited to a clip rectangle. Every pixel written gets alpha 0.
class Painter {
public:
    Painter(const Bitmap& surface, const RECT& clip) : m_surface(surface), m_clip(clip) {}

    void Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t pixel) const {
        const int64_t x0 = std::max<int64_t>(left, m_clip.left), x1 = std::min<int64_t>(right, m_clip.right);
        const int64_t y0 = std::max<int64_t>(top, m_clip.top), y1 = std::min<int64_t>(bottom, m_clip.bottom);
        if (x0 >= x1 || y0 >= y1) return;
        for (int64_t y = y0; y < y1; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(m_surface.Row(static_cast<int>(y)));
            std::fill(row + x0, row + x1, pixel);
        }
    }

    // Coverage blended between the pixel already there and the colour: c = (f*a + d*(255-a) + 127) / 255,
    // computed as round(v / 255) = (v + 128 + ((v + 128) >> 8)) >> 8, exact for v <= 255 * 255, with red
    // and blue side by side in one word (each lane stays below 65536).
    void Glyph(const fonts::Glyph& g, int64_t left, int64_t top, uint32_t color) const {
        if (g.coverage.empty()) return;
        const int64_t gx0 = std::max<int64_t>(left, m_clip.left), gx1 = std::min<int64_t>(left + g.width, m_clip.right);
        const int64_t gy0 = std::max<int64_t>(top, m_clip.top), gy1 = std::min<int64_t>(top + g.rows, m_clip.bottom);
        if (gx0 >= gx1 || gy0 >= gy1) return;
        const uint32_t colorRB = color & 0x00FF00FF, colorG = (color >> 8) & 0xFF;
        const size_t span = static_cast<size_t>(gx1 - gx0);
        for (int64_t y = gy0; y < gy1; ++y) {
            uint32_t* out = reinterpret_cast<uint32_t*>(m_surface.Row(static_cast<int>(y))) + gx0;
            const uint8_t* cover = g.coverage.data() + static_cast<size_t>(y - top) * g.width + (gx0 - left);
            size_t i = 0;
#if defined(__SSE2__)
            // Four pixels at a time in 16-bit lanes, the same arithmetic as below.
            const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
            const __m128i ink = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
            const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
            for (; i + 4 <= span; i += 4) {
                uint32_t quad;
                memcpy(&quad, cover + i, 4);
                if (quad == 0) continue;
                __m128i a = _mm_cvtsi32_si128(static_cast<int>(quad));
                a = _mm_unpacklo_epi8(a, a);
                a = _mm_unpacklo_epi16(a, a);  // each coverage byte in all four bytes of its pixel
                const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
                __m128i lo = _mm_unpacklo_epi8(a, zero), hi = _mm_unpackhi_epi8(a, zero);
                lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(ink, lo),
                                                 _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, lo))),
                                   c128);
                hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(ink, hi),
                                                 _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, hi))),
                                   c128);
                lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
                hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
                const __m128i blended = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
                const __m128i keep = _mm_cmpeq_epi32(a, zero);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                                 _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, blended)));
            }
#endif
            for (; i < span; ++i) {
                const uint32_t a = cover[i];
                if (a == 0) continue;  // keeps every byte, alpha included
                const uint32_t ia = 255 - a, d = out[i];
                uint32_t rb = colorRB * a + (d & 0x00FF00FF) * ia + 0x00800080;
                rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
                uint32_t gg = colorG * a + ((d >> 8) & 0xFF) * ia + 0x80;
                gg = ((gg + (gg >> 8)) >> 8) & 0xFF;
                out[i] = rb | (gg << 8);
            }
        }
    }

private:
    const Bitmap& m_surface;
    RECT m_clip;
};

}  // namespace
}  // namespace softgdi

using namespace softgdi;

extern "C" int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    auto dc = LookupDC(hdc);
    if (!dc || !text || !rect) return 0;
    auto font = SelectedFontObject(*dc);
    auto real = font ? Realise(*font) : nullptr;
    if (!real) return 0;
    const fonts::Metrics& m = real->metrics();

    // With DT_TABSTOP the second byte is the tab size in characters, not flags.
    int tabChars = 8;
    if (format & DT_TABSTOP) {
        tabChars = static_cast<int>((format >> 8) & 0xFF);
        if (tabChars == 0) tabChars = 8;
        format &= ~0xFF00u;
        format |= DT_TABSTOP;
    }
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    const bool wordBreak = (format & DT_WORDBREAK) != 0 && !singleLine;
    const bool prefixes = (format & DT_NOPREFIX) == 0;
    const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
    const UINT align = format & (DT_CENTER | DT_RIGHT);

    std::vector<char32_t> raw;
    DecodeText(text, count, raw);
    const bool empty = raw.empty();

    // '&' underlines the next character (the last such one is the one shown), "&&" is one '&'.
    std::vector<char32_t> chars;
    size_t prefixAt = kNone;
    if (prefixes) {
        chars.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == U'&' && i + 1 < raw.size()) {
                if (raw[i + 1] != U'&') prefixAt = chars.size();
                chars.push_back(raw[++i]);
            } else {
                chars.push_back(raw[i]);
            }
        }
    } else {
        chars.swap(raw);
    }

    // One lookup for every glyph of the call, the ellipsis dot last.
    const size_t n = chars.size();
    chars.push_back(U'.');
    fonts::GlyphRun run;
    real->Lookup(chars.data(), chars.size(), run);
    chars.pop_back();
    const fonts::Glyph* const* glyphs = run.glyphs();
    const int64_t dotsWidth = 3 * static_cast<int64_t>(glyphs[n]->advance);

    const Layout layout(chars, glyphs, (format & DT_EXPANDTABS) != 0, static_cast<int64_t>(tabChars) * m.aveCharWidth);
    const int64_t width = static_cast<int64_t>(rect->right) - rect->left;
    const int64_t height = static_cast<int64_t>(rect->bottom) - rect->top;

    std::vector<Line> lines;
    auto paragraph = [&](size_t begin, size_t end) {
        if (wordBreak) {
            layout.Wrap(begin, end, width, align == 0, lines);
        } else {
            lines.push_back(Line{begin, end, layout.Width(begin, end), false});
        }
    };
    if (singleLine) {
        paragraph(0, n);
    } else {
        // CR, LF, and a CR LF or LF CR pair each end a line.
        size_t begin = 0;
        for (size_t i = 0; i < n; ++i) {
            if (chars[i] != U'\n' && chars[i] != U'\r') continue;
            paragraph(begin, i);
            if (i + 1 < n && (chars[i + 1] == U'\n' || chars[i + 1] == U'\r') && chars[i + 1] != chars[i]) ++i;
            begin = i + 1;
        }
        if (begin < n || lines.empty()) paragraph(begin, n);
    }

    // The end of the text that does not fit is cut and "..." put after what does.
    if (ellipsis && lines.back().extent > width) {
        Line& last = lines.back();
        int64_t pen = 0;
        size_t end = last.begin;
        while (end < last.end) {
            const int64_t advance = layout.Advance(end, pen);
            if (pen + advance + dotsWidth > width) break;
            pen += advance;
            ++end;
        }
        last.end = end;
        last.extent = pen + dotsWidth;
        last.ellipsis = true;
    }

    const int64_t lineHeight = m.height + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
    int64_t top = rect->top;
    if (singleLine && (format & DT_VCENTER)) {
        top += (height - lineHeight + 1) / 2;
    } else if (singleLine && (format & DT_BOTTOM)) {
        top = static_cast<int64_t>(rect->bottom) - lineHeight;
    }
    // Drawing stops after the first line that reaches the bottom of the rectangle, unless nothing is
    // clipped to it; measuring takes every line.
    if (!(format & (DT_CALCRECT | DT_NOCLIP))) {
        size_t keep = 1;
        while (keep < lines.size() && top + static_cast<int64_t>(keep) * lineHeight <= rect->bottom) ++keep;
        lines.resize(keep);
    }
    const int64_t textBottom = top + static_cast<int64_t>(lines.size()) * lineHeight;
    const int result = ClampLong(textBottom - rect->top);

    if (format & DT_CALCRECT) {
        int64_t widest = 0;
        for (const Line& line : lines) widest = std::max(widest, line.extent);
        rect->right = empty ? rect->left : ClampLong(rect->left + widest);
        rect->bottom = empty ? rect->top : ClampLong(static_cast<int64_t>(rect->top) + result);
        return result;
    }

    // A screen DC has nothing to draw on, and softgdi draws text on 32-bit surfaces only (a new memory
    // DC's 1x1 monochrome bitmap gets none): the text is laid out and measured all the same.
    Target target = DrawTarget(*dc);
    if (!target.surface || target.surface->bitCount != 32) return result;
    RECT clip = target.bounds;
    if (!(format & DT_NOCLIP)) {
        clip.left = std::max(clip.left, rect->left);
        clip.top = std::max(clip.top, rect->top);
        clip.right = std::min(clip.right, rect->right);
        clip.bottom = std::min(clip.bottom, rect->bottom);
    }
    if (empty || clip.right <= clip.left || clip.bottom <= clip.top) return result;

    const Painter painter(*target.surface, clip);
    const uint32_t color = ColorToPixel(dc->textColor);
    const bool prefixOnly = (format & DT_PREFIXONLY) != 0;
    const bool opaque = dc->bkMode == OPAQUE && !prefixOnly;
    const bool showPrefix = prefixes && prefixAt != kNone && !(format & DT_HIDEPREFIX);
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        const int64_t y = top + static_cast<int64_t>(li) * lineHeight;
        const int64_t baseline = y + m.ascent;
        int64_t x = rect->left;
        if (align & DT_CENTER) {
            x += (width - line.extent) / 2;
        } else if (align & DT_RIGHT) {
            x = static_cast<int64_t>(rect->right) - line.extent;
        }
        if (opaque) painter.Fill(x, y, x + line.extent, y + m.height, ColorToPixel(dc->bkColor));

        int64_t pen = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            const int64_t advance = layout.Advance(i, pen);
            const bool tab = (format & DT_EXPANDTABS) && chars[i] == U'\t';
            if (!prefixOnly && !tab) painter.Glyph(*glyphs[i], x + pen + glyphs[i]->left, baseline - glyphs[i]->top, color);
            if (showPrefix && i == prefixAt) {
                const int64_t row = baseline + std::max(1, m.underlineOffset);
                painter.Fill(x + pen, row, x + pen + std::max<int64_t>(advance - 1, 1), row + m.underlineThickness, color);
            }
            pen += advance;
        }
        if (line.ellipsis && !prefixOnly) {
            for (int d = 0; d < 3; ++d) {
                painter.Glyph(*glyphs[n], x + pen + glyphs[n]->left, baseline - glyphs[n]->top, color);
                pen += glyphs[n]->advance;
            }
        }
        if (!prefixOnly && font->logfont.lfUnderline) {
            const int64_t row = baseline + m.underlineOffset;
            painter.Fill(x, row, x + line.extent, row + m.underlineThickness, color);
        }
        if (!prefixOnly && font->logfont.lfStrikeOut) {
            const int64_t row = baseline - m.strikeoutOffset;
            painter.Fill(x, row, x + line.extent, row + m.strikeoutThickness, color);
        }
    }
    return result;
}
