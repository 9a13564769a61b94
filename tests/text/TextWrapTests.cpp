// Where DT_WORDBREAK breaks lines, over several faces and sizes. Each case names the text each line
// holds; the rectangle's width and every expected extent are measured with the platform's own calls on
// pieces of the text, so the table holds for any face. Each line is read from its opaque background box
// (text and background in one colour, so the glyphs' shapes do not matter), in the line's top row.
#include "text/TextTestSupport.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

using namespace texttest;

namespace {

constexpr int kLeft = 10, kTop = 4;

const FaceCase kFaces[] = {{L"DejaVu Sans", -13},
                           {L"DejaVu Serif", -16},
                           {L"DejaVu Sans Mono", -16},
                           {L"DejaVu Sans", 25}};

// The width of a piece of text laid out on one line, tabs expanded or not as the case says.
int PieceWidth(HDC dc, const std::wstring& piece, UINT format) {
    if (piece.empty()) return 0;
    RECT r{0, 0, 0, 0};
    ::DrawTextW(dc, piece.c_str(), static_cast<int>(piece.size()), &r,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | (format & DT_EXPANDTABS));
    return r.right - r.left;
}

// The columns [left, right) of the background colour in one row, or an empty span.
std::pair<int, int> SpanInRow(const CDibBitmap& bitmap, int y) {
    SIZE size{};
    bitmap.GetBitmapSize(size);
    int left = -1, right = -1;
    for (int x = 0; x < size.cx; ++x)
        if (dibtest::PixelAt(bitmap, x, y) == kPaper) {
            if (left < 0) left = x;
            right = x + 1;
        }
    return {left, right};
}

struct WrapCase {
    const wchar_t* text;
    UINT format;             // DT_WORDBREAK is added
    const wchar_t* widthOf;  // the rectangle is as wide as this piece plus extra (none: just extra)
    int extra;
    std::vector<std::wstring> lines;  // what each line holds, blanks included
};

}  // namespace

TEST(TextWrap, LinesBreakWhereThePlatformBreaksThem) {
    const UINT kEdit = DT_EDITCONTROL, kTabs = DT_EXPANDTABS;
    const WrapCase cases[] = {
        // A word needs room for the blank after it (the last word of a paragraph does not), and a
        // line keeps the blank in front of the word it was broken before, unless centred or
        // right-aligned.
        {L"ab ab ab ab", 0, L"ab ab", 1, {L"ab ", L"ab ", L"ab ab"}},
        {L"ab ab ab ab", 0, L"ab ab ", 0, {L"ab ab ", L"ab ab"}},
        {L"ab ab ab ab", DT_CENTER, L"ab ab", 1, {L"ab", L"ab", L"ab ab"}},
        {L"ab ab ab ab", DT_RIGHT, L"ab ab ", 0, {L"ab ab", L"ab ab"}},
        // A word wider than the line stays whole; of the blanks after it, those that fit stay on its
        // line, one is skipped and each further one that does not fit makes an empty line.
        {L"abc ab", 0, nullptr, 1, {L"abc", L"ab"}},
        {L"ab   ab", 0, nullptr, 1, {L"ab", L"", L"", L"ab"}},
        {L"ab   ab", 0, L"ab ", 0, {L"ab ", L" ab"}},
        {L"ab   ab", DT_CENTER, L"ab ", 0, {L"ab ", L" ab"}},
        // No room at all: every word on its own line; less than none (an inverted rectangle): no
        // breaking at all.
        {L"ab ab", 0, nullptr, 0, {L"ab", L"ab"}},
        {L"abc", kEdit, nullptr, 0, {L"a", L"b", L"c"}},
        {L"ab ab ab ab", 0, nullptr, -1, {L"ab ab ab ab"}},
        {L"ab ab ab ab", kEdit, nullptr, -20, {L"ab ab ab ab"}},
        // Leading and trailing blanks.
        {L"  ab  ", 0, nullptr, 1, {L"", L"", L"ab", L""}},
        {L"  abcd", 0, L"  ab", 0, {L"  ", L"abcd"}},
        {L"  abcd", DT_CENTER, L"  ab", 0, {L" ", L"abcd"}},
        // A hyphen ends a word only where what comes before it fits; two hyphens do not part.
        {L"ab-ab", 0, L"ab-", 0, {L"ab-", L"ab"}},
        {L"ab-ab", 0, L"ab-", -1, {L"ab-ab"}},
        {L"ab--ab", 0, L"ab-", 0, {L"ab--ab"}},
        {L"ab--ab", 0, L"ab--", 0, {L"ab--", L"ab"}},
        // Nor before a digit or closing punctuation, which it stays joined to; an opening bracket or
        // a letter may go to the next line.
        {L"ab-12 cd", 0, L"ab-", 0, {L"ab-12", L"cd"}},
        {L"ab-\u0661\u0662 cd", 0, L"ab-", 0, {L"ab-\u0661\u0662", L"cd"}},
        {L"ab-.5 cd", 0, L"ab-", 0, {L"ab-.5", L"cd"}},
        {L"ab-)c d", 0, L"ab-", 0, {L"ab-)c", L"d"}},
        {L"ab-(cd", 0, L"ab-", 0, {L"ab-", L"(cd"}},
        // DT_EDITCONTROL cuts a word wider than the line, keeping the blank after the cut.
        {L"abcabc", kEdit, L"abc", 0, {L"abc", L"abc"}},
        {L"ab ab", kEdit, L"ab", 0, {L"ab", L" ", L"ab"}},
        // A paragraph whose last line is a word too wide for it is followed by an empty line (the
        // text's last paragraph is not).
        {L"abc\nab", 0, nullptr, 1, {L"abc", L"", L"ab"}},
        {L"abc \nab", 0, nullptr, 1, {L"abc", L"", L"ab"}},
        {L"abc\r\nab", 0, L"abc", 0, {L"abc", L"ab"}},
        {L"ab\nabc", kEdit, nullptr, 1, {L"a", L"b", L"", L"a", L"b", L"c"}},
        // Unexpanded, a tab is a character that ends a word like a hyphen; expanded, it never breaks
        // a line: a word too wide carries it to the next, and past the edge nothing more breaks.
        {L"ab\tab", 0, L"ab\t", 0, {L"ab\t", L"ab"}},
        {L"ab\tab ab", kTabs, nullptr, 1, {L"ab", L"\tab ab"}},
        {L"ab\tab ab", kTabs, L"ab", 0, {L"ab\tab ab"}},
        {L"ab \t ab", kTabs, L"ab \t", 1, {L"ab \t", L"ab"}},
    };
    for (const FaceCase& fc : kFaces) {
        Face face(fc.name, fc.height);
        MeasuringDC dc(face.Get());
        const int lineHeight = dc.Metrics().tmHeight;
        for (const WrapCase& c : cases) {
            const UINT format = DT_WORDBREAK | DT_NOPREFIX | c.format;
            const int width = (c.widthOf ? PieceWidth(dc.Get(), c.widthOf, format) : 0) + c.extra;
            SCOPED_TRACE(::testing::Message() << fc.height << " '" << std::string(c.text, c.text + wcslen(c.text))
                                              << "' format " << std::hex << c.format << std::dec << " width " << width);
            const int count = static_cast<int>(c.lines.size());
            int widest = 0;
            for (const std::wstring& line : c.lines) widest = std::max(widest, PieceWidth(dc.Get(), line, format));

            RECT measured{kLeft, kTop, kLeft + width, kTop + 1};
            EXPECT_EQ(::DrawTextW(dc.Get(), c.text, -1, &measured, format | DT_CALCRECT), count * lineHeight);
            EXPECT_EQ(measured.right - measured.left, widest);
            EXPECT_EQ(measured.bottom - measured.top, count * lineHeight);

            const RECT rect{kLeft, kTop, kLeft + width, kTop + (count + 2) * lineHeight};
            CDibBitmap target = Filled(400, kTop + (count + 3) * lineHeight);
            EXPECT_TRUE(CDibDrawAction::DrawTextExW(&target, c.text, &rect, format | DT_NOCLIP, face.Get(), kBkColor,
                                                    kBkColor));
            for (int i = 0; i <= count; ++i) {
                SCOPED_TRACE(::testing::Message() << "line " << i);
                const std::pair<int, int> span = SpanInRow(target, kTop + i * lineHeight);
                if (i == count) {
                    EXPECT_EQ(span.first, -1);  // no line more
                    continue;
                }
                const std::wstring& line = c.lines[i];
                const int extent = PieceWidth(dc.Get(), line, format);
                // An expanded tab leaves its gap unpainted: the box runs from after the tabs that lead
                // the line to before those that end it.
                int boxLeft = 0, boxRight = extent;
                if (format & DT_EXPANDTABS) {
                    const size_t first = line.find_first_not_of(L'\t'), last = line.find_last_not_of(L'\t');
                    if (first == std::wstring::npos) {
                        boxLeft = boxRight = 0;
                    } else {
                        boxLeft = PieceWidth(dc.Get(), line.substr(0, first), format);
                        boxRight = PieceWidth(dc.Get(), line.substr(0, last + 1), format);
                    }
                }
                int x = kLeft;
                if (format & DT_CENTER) x = (2 * kLeft + width - extent) / 2;
                if (format & DT_RIGHT) x = kLeft + width - extent;
                if (boxRight <= boxLeft) {
                    EXPECT_EQ(span.first, -1);
                } else {
                    EXPECT_EQ(span.first, x + boxLeft);
                    EXPECT_EQ(span.second, x + boxRight);
                }
            }
        }
    }
}
