// DrawTextW's line breaking: paragraphs, word wrapping and the ellipsis.
//
// Word wrapping follows what the platform does with the same face and size (docs/TextLayout.md has the
// evidence). A line is filled from its start with as many characters as fit in the width; when the
// paragraph does not end there, the first character that does not fit (f) decides the break:
//
// - The break goes before the word that holds f (or, when f is a blank, before the word in front of
//   the blanks holding f), provided that word does not start the line: so a word needs room for the
//   blank after it, and the line keeps the blanks in front of the word. Words end at blanks and after a
//   hyphen (and after a tab when tabs are not expanded), but not after a hyphen before a digit or
//   closing punctuation. A centred or right-aligned line broken there
//   drops the last of its blanks.
// - Otherwise nothing before f can be carried over. The line runs to the first blank at or after f (a
//   word too wide for the line stays whole; blanks that fit stay on the line) and that blank is
//   skipped, so each further blank of a run too wide for the line makes an empty line of its own.
//   With DT_EDITCONTROL the line is cut at f instead (after at least one character). When a line ending
//   this way leaves nothing of a paragraph that ends at CR or LF, an empty line follows it.
//
// With DT_EXPANDTABS the characters between tabs are fitted one stretch at a time, each in what the
// line has left after the tab before it: a tab itself never breaks the line, the stretch after it
// breaks as though it started the line (a word too wide carries the next tab to the next line), and
// once a tab has passed the right edge (or when the width is negative) the rest of the line is not
// broken at all.
#include "text/DrawTextSteps.h"

namespace softgdi {
namespace drawtext {
namespace {

bool IsLineEnd(char32_t c) { return c == U'\n' || c == U'\r'; }

// Whether a hyphen before c stays joined to it: before a digit (a minus sign, as in "-12") or before
// punctuation that closes or continues what comes before it. The digits are the ASCII ones and the
// Arabic-Indic, extended Arabic-Indic and Devanagari ones, where the platform was seen to keep them.
bool JoinsAfterHyphen(char32_t c) {
    if ((c >= U'0' && c <= U'9') || (c >= 0x660 && c <= 0x669) || (c >= 0x6F0 && c <= 0x6F9) ||
        (c >= 0x966 && c <= 0x96F))
        return true;
    switch (c) {
        case U'.':
        case U',':
        case U':':
        case U';':
        case U'!':
        case U'?':
        case U'/':
        case U'\'':
        case U'"':
        case U')':
        case U']':
        case U'}':
        case 0x2019: return true;
        default: return false;
    }
}

}  // namespace

int64_t Layout::Width(size_t begin, size_t end) const {
    int64_t pen = 0;
    for (size_t i = begin; i < end; ++i) pen += Advance(i, pen);
    return pen;
}

void Layout::Wrap(size_t begin, size_t end, int64_t width, const WrapRules& rules, std::vector<Line>& lines) const {
    auto blank = [&](size_t i) { return m_chars[i] == U' '; };
    // Whether a word ends after character i although no blank follows it: after a hyphen (or a tab
    // when tabs are not expanded), unless another of those follows.
    auto breakChar = [&](size_t i) { return m_chars[i] == U'-' || (!m_expandTabs && m_chars[i] == U'\t'); };
    auto breaksAfter = [&](size_t i) {
        if (!breakChar(i) || (i + 1 < end && breakChar(i + 1))) return false;
        return !(m_chars[i] == U'-' && i + 1 < end && JoinsAfterHyphen(m_chars[i + 1]));
    };
    auto tab = [&](size_t i) { return m_expandTabs && m_chars[i] == U'\t'; };
    auto emit = [&](size_t lineBegin, size_t lineEnd) {
        lines.push_back(Line{lineBegin, lineEnd, Width(lineBegin, lineEnd), false});
    };

    size_t start = begin;
    while (start < end) {
        // Fit the stretches between tabs one after the other: f is the first character that does not
        // fit and stretch the start of the stretch holding it.
        int64_t pen = 0;
        size_t stretch = start, f = kNone;
        size_t i = start;
        while (true) {
            const bool unbounded = pen > width;  // a tab passed the edge: the rest of the line is not broken
            while (i < end && !tab(i)) {
                const int64_t advance = Advance(i, pen);
                if (!unbounded && pen + advance > width) break;
                pen += advance;
                ++i;
            }
            if (i < end && !tab(i)) {
                f = i;
                break;
            }
            if (i == end) break;
            pen += Advance(i, pen);  // the tab, never measured against the width
            stretch = ++i;
        }
        if (f == kNone) {
            emit(start, end);
            return;
        }

        // The word holding f, or the one in front of the blanks holding f, starts at word.
        size_t word = f;
        if (blank(f)) {
            while (word > stretch && blank(word - 1)) --word;
            if (word > stretch) --word;  // the last character of that word, a hyphen perhaps
        }
        while (word > stretch && !blank(word - 1) && !breaksAfter(word - 1)) --word;
        if (word > stretch) {
            const bool dropBlank = rules.aligned && blank(word - 1);
            emit(start, dropBlank ? word - 1 : word);
            start = word;
            continue;
        }

        // Nothing before f can go to the next line.
        size_t lineEnd;
        size_t next;
        if (rules.breakWords) {
            lineEnd = next = std::max(f, stretch + 1);
        } else {
            lineEnd = f;
            while (lineEnd < end && !blank(lineEnd) && !tab(lineEnd)) ++lineEnd;
            next = lineEnd < end && blank(lineEnd) ? lineEnd + 1 : lineEnd;
        }
        emit(start, lineEnd);
        if (next == end && rules.lineEndFollows) lines.push_back(Line{end, end, 0, false});
        start = next;
    }
}

void BreakLines(const Layout& layout, const Format& format, int64_t width, std::vector<Line>& lines) {
    const std::vector<char32_t>& chars = layout.Chars();
    const size_t n = chars.size();
    auto paragraph = [&](size_t begin, size_t end) {
        if (format.wordBreak) {
            Layout::WrapRules rules;
            rules.aligned = format.align != 0;
            rules.breakWords = (format.flags & DT_EDITCONTROL) != 0;
            rules.lineEndFollows = end < n;
            const size_t before = lines.size();
            layout.Wrap(begin, end, width, rules, lines);
            // An empty paragraph is one empty line.
            if (lines.size() == before) lines.push_back(Line{begin, end, 0, false});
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

void FitEllipsis(const Layout& layout, int64_t dotsWidth, int64_t width, Line& line, bool more) {
    if (line.extent <= width && !more) return;
    int64_t pen = 0;
    size_t end = line.begin;
    // With expanded tabs only the text after the line's last tab is shortened, in what is left after
    // that tab's stop; the text before it is drawn whole (and clipped). A stop past the right edge
    // leaves the line as it is.
    if (layout.ExpandsTabs()) {
        for (size_t i = line.begin; i < line.end; ++i)
            if (layout.Chars()[i] == U'\t') end = i + 1;
        if (end != line.begin) {
            pen = layout.Width(line.begin, end);
            if (pen > width) return;
        }
    }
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
