// DrawTextW's line breaking: paragraphs, word wrapping and the ellipsis.
//
// A line broken by DT_WORDBREAK keeps the blanks at its end: they count toward its extent, as far as
// they fit, when it is left-aligned; not when it is centred or right-aligned.
#include "text/DrawTextSteps.h"

namespace softgdi {
namespace drawtext {
namespace {

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t'; }
bool IsLineEnd(char32_t c) { return c == U'\n' || c == U'\r'; }

}  // namespace

int64_t Layout::Width(size_t begin, size_t end) const {
    int64_t pen = 0;
    for (size_t i = begin; i < end; ++i) pen += Advance(i, pen);
    return pen;
}

void Layout::Wrap(size_t begin, size_t end, int64_t width, bool keepTrailingBlanks, std::vector<Line>& lines) const {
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

void BreakLines(const Layout& layout, const Format& format, int64_t width, std::vector<Line>& lines) {
    const std::vector<char32_t>& chars = layout.Chars();
    const size_t n = chars.size();
    auto paragraph = [&](size_t begin, size_t end) {
        if (format.wordBreak) {
            layout.Wrap(begin, end, width, format.align == 0, lines);
        } else {
            lines.push_back(Line{begin, end, layout.Width(begin, end), false});
        }
    };
    if (format.singleLine) {
        paragraph(0, n);
        return;
    }
    size_t begin = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!IsLineEnd(chars[i])) continue;
        paragraph(begin, i);
        if (i + 1 < n && IsLineEnd(chars[i + 1]) && chars[i + 1] != chars[i]) ++i;
        begin = i + 1;
    }
    if (begin < n || lines.empty()) paragraph(begin, n);
}

void FitEllipsis(const Layout& layout, int64_t dotsWidth, int64_t width, Line& line) {
    if (line.extent <= width) return;
    int64_t pen = 0;
    size_t end = line.begin;
    while (end < line.end) {
        const int64_t advance = layout.Advance(end, pen);
        if (pen + advance + dotsWidth > width) break;
        pen += advance;
        ++end;
    }
    line.end = end;
    line.extent = pen + dotsWidth;
    line.ellipsis = true;
}

}  // namespace drawtext
}  // namespace softgdi
