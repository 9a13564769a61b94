// softgdi internals: the steps of DrawTextW. The format is decoded, prefixes are taken out of the
// text, the text is broken into lines and the last one shortened to fit an ellipsis, the lines are
// placed in the rectangle and finally painted.
//
// Positions are 64-bit, so no rectangle or text length can overflow them.
#pragma once

#include "text/FontObject.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace softgdi {
namespace drawtext {

constexpr size_t kNone = static_cast<size_t>(-1);

inline LONG ClampLong(int64_t v) {
    return static_cast<LONG>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

// The format flags of one call.
struct Format {
    UINT flags = 0;    // DT_*; with DT_TABSTOP, the tab size byte is cleared
    int tabChars = 8;  // characters per tab stop
    bool singleLine = false;
    bool wordBreak = false;  // DT_WORDBREAK, which DT_SINGLELINE overrides
    bool prefixes = false;   // '&' marks the next character, unless DT_NOPREFIX
    bool ellipsis = false;   // any of the ellipsis flags; all of them end the text with "..."
    bool expandTabs = false;
    UINT align = 0;  // DT_CENTER, DT_RIGHT or 0 for left
};
Format ParseFormat(UINT format);

// Takes the prefix marks out of chars: '&' underlines the next character, "&&" is one '&'. Returns
// the index (in the shortened text) of the character shown underlined, the last one marked, or kNone.
size_t StripPrefixes(std::vector<char32_t>& chars);

struct Line {
    size_t begin = 0;
    size_t end = 0;      // characters drawn: begin .. end - 1
    int64_t extent = 0;  // width used to align and measure the line
    bool ellipsis = false;
};

// Widths of the characters of one call, tabs expanded or not.
class Layout {
public:
    Layout(const std::vector<char32_t>& chars, const fonts::Glyph* const* glyphs, bool expandTabs, int64_t tabWidth)
        : m_chars(chars), m_glyphs(glyphs), m_expandTabs(expandTabs), m_tabWidth(std::max<int64_t>(tabWidth, 1)) {}

    const std::vector<char32_t>& Chars() const { return m_chars; }
    bool ExpandsTabs() const { return m_expandTabs; }

    // Advance of character i when the pen is at pen (measured from the start of its line).
    int64_t Advance(size_t i, int64_t pen) const {
        if (m_expandTabs && m_chars[i] == U'\t') return (pen / m_tabWidth + 1) * m_tabWidth - pen;
        return m_glyphs[i]->advance;
    }

    int64_t Width(size_t begin, size_t end) const;

    // How one paragraph is wrapped.
    struct WrapRules {
        bool aligned = false;         // centred or right-aligned: a line broken before a word drops one blank
        bool breakWords = false;      // DT_EDITCONTROL: a word wider than the line is cut where it stops fitting
        bool lineEndFollows = false;  // the paragraph ends at CR or LF rather than at the end of the text
    };
    // Breaks characters begin .. end - 1 into lines no wider than width where blanks, hyphens and tabs
    // allow (the rules are in LineBreak.cpp); a word wider than the line stays whole on a line of its
    // own unless rules.breakWords.
    void Wrap(size_t begin, size_t end, int64_t width, const WrapRules& rules, std::vector<Line>& lines) const;

private:
    const std::vector<char32_t>& m_chars;
    const fonts::Glyph* const* m_glyphs;
    bool m_expandTabs;
    int64_t m_tabWidth;
};

// The lines of the whole text, at least one: CR, LF, and a CR LF or LF CR pair each end a line unless
// the format is single-line; with word breaking, each of those is wrapped to width.
void BreakLines(const Layout& layout, const Format& format, int64_t width, std::vector<Line>& lines);

// When the line is wider than width, or always when more is true, cuts its end and makes room for
// "..." (dotsWidth wide) after what fits.
void FitEllipsis(const Layout& layout, int64_t dotsWidth, int64_t width, Line& line, bool more = false);

// Where the lines go in the rectangle.
struct Placement {
    int64_t top = 0;         // of the first line
    int64_t lineHeight = 0;  // every line is this tall
    int result = 0;          // what DrawTextW returns: the height of the text
    bool cut = false;        // drawing stops at the last line because of the rectangle's bottom
};
// Places the lines from the top of rect, or centred or at the bottom for a single line. Drawing stops
// after the first line that reaches the bottom of rect unless nothing is clipped to it, so the lines
// below it are dropped then; measuring takes every line.
Placement PlaceLines(const Format& format, const fonts::Metrics& metrics, const RECT& rect, std::vector<Line>& lines);
// The left end of a line aligned in rect.
int64_t LineLeft(const Format& format, const RECT& rect, const Line& line);

// How the lines are painted.
struct PaintStyle {
    uint32_t color = 0;       // text, prefix underline, underline and strikeout
    uint32_t background = 0;  // behind each line when opaque
    bool opaque = false;
    bool underline = false;  // the font's underline and strikeout
    bool strikeOut = false;
};
// Paints the lines on a 32-bit surface, limited to clip, in the font of the call's session (which
// rasterises only the glyphs that reach into clip). glyphs holds the glyph of every character of the
// layout and the ellipsis dot after them.
void PaintLines(const Bitmap& surface, const RECT& clip, const Format& format, const RECT& rect,
                fonts::RealFont::PaintSession& session, const Layout& layout, const fonts::Glyph* const* glyphs,
                const std::vector<Line>& lines, const Placement& placement, size_t prefixAt, const PaintStyle& style);

}  // namespace drawtext
}  // namespace softgdi
