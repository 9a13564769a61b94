// Where text lands: alignment, wrapping, tabs, prefixes, ellipses and clipping to the rectangle, and
// the fonts and metrics behind them. The opaque background box gives exact geometry on every
// platform; ink is compared only with other ink of the same font.
#include "text/TextTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

using namespace texttest;

namespace {

// Black text with a kBkColor background on a fresh sentinel bitmap: the whole text cell changes,
// not just the glyphs, so its box can be compared exactly with measured widths and heights. A
// failed draw is recorded as a test failure, but the bitmap is still returned and the caller's own
// checks run too.
CDibBitmap Opaque(int w, int h, const wchar_t* text, const RECT& rect, UINT format, HFONT font) {
    CDibBitmap target = Filled(w, h);
    EXPECT_TRUE(CDibDrawAction::DrawTextExW(&target, text, &rect, format, font, RGB(0, 0, 0), kBkColor));
    return target;
}

// The same drawing without a background colour, so just glyph pixels differ from the fill. Text
// colour and fill are fixed, which lets two results of equal size be compared byte for byte.
CDibBitmap Ink(int w, int h, const wchar_t* text, const RECT& rect, UINT format, HFONT font) {
    CDibBitmap target = Filled(w, h);
    EXPECT_TRUE(CDibDrawAction::DrawTextExW(&target, text, &rect, format, font, RGB(0, 0, 0)));
    return target;
}

}  // namespace

TEST(TextFonts, TheDefaultGuiFontIsDescribedAsThePlatformDescribesIt) {
    HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(GetObjectType(gui), static_cast<DWORD>(OBJ_FONT));
    LOGFONTW lf;
    // The buffer starts as 0xCC bytes, so a field that GetObjectW left unwritten could not pass
    // for one of the zeros expected below.
    memset(&lf, 0xCC, sizeof lf);
    EXPECT_EQ(GetObjectW(gui, sizeof lf, &lf), static_cast<int>(sizeof lf));
    // A negative height counts the characters without the internal leading; the metrics further
    // down give the same 11 as 13 minus the leading.
    EXPECT_EQ(lf.lfHeight, -11);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(std::wstring(lf.lfFaceName), L"MS Shell Dlg");
    // With a null buffer the call reports the size the description needs.
    EXPECT_EQ(GetObjectW(gui, 0, nullptr), static_cast<int>(sizeof lf));
    EXPECT_TRUE(DeleteObject(gui));  // a stock object survives a delete
    EXPECT_EQ(GetObjectType(gui), static_cast<DWORD>(OBJ_FONT));

    // The font is selected after the delete above, so these metrics also show that the stock font
    // can still be used, not just that its handle keeps its type.
    MeasuringDC dc(static_cast<HFONT>(gui));
    const TEXTMETRICW tm = dc.Metrics();
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 11);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
}

TEST(TextFonts, HeightsFollowThePlatformsRules) {
    // Negative: the character height; positive: the cell height.
    for (int height : {-8, -11, -13, -16, -24, -40}) {
        UiFont font(height);
        // The temporary DC lasts to the end of this statement, so it is gone before the font,
        // which lives to the end of the loop body.
        const TEXTMETRICW tm = MeasuringDC(font.Get()).Metrics();
        // The leading is taken off because a negative request leaves it out: for -24 the
        // difference may be 23, 24 or 25.
        EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, -height, 1) << height;
    }
    for (int height : {8, 13, 16, 20, 40}) {
        UiFont font(height);
        const TEXTMETRICW tm = MeasuringDC(font.Get()).Metrics();
        // A positive request includes the leading, so the full height is compared: 16 accepts 15
        // to 17.
        EXPECT_NEAR(tm.tmHeight, height, 1) << height;
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << height;
    }
    // A font given by its LOGFONT reports that LOGFONT back.
    LOGFONTW lf{};
    // The structure was zeroed first, so the fields not set here and the tail of the face name
    // have known values for the byte comparison below.
    lf.lfHeight = -20;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    wcscpy(lf.lfFaceName, L"No Such Face At All");
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);  // an unknown face falls back to another one
    LOGFONTW back{};
    EXPECT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
    // All bytes are compared, so the font must report the face that was asked for, even though
    // another one does the drawing.
    EXPECT_EQ(memcmp(&back, &lf, sizeof lf), 0);
    {
        // The temporary DC ends with this statement, before DeleteObject: a font must not be
        // deleted while a DC still holds it.
        const TEXTMETRICW tm = MeasuringDC(font).Metrics();
        EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, 20, 1);
    }
    DeleteObject(font);
}

TEST(TextFonts, WeightItalicUnderlineAndStrikeoutAreHonoured) {
    UiFont regular, bold(-11, FW_BOLD), italic(-11, FW_NORMAL, 1), underlined(-11, FW_NORMAL, 0, 1),
        struck(-11, FW_NORMAL, 0, 0, 1);
    // Strikeout gets no measuring DC; it is checked by its row of ink below.
    MeasuringDC r(regular.Get()), b(bold.Get()), i(italic.Get()), u(underlined.Get());
    // The bound is semibold (600) rather than bold (700), so a fallback face whose heaviest cut is
    // a little lighter still passes.
    EXPECT_GE(b.Metrics().tmWeight, FW_SEMIBOLD);
    EXPECT_GT(b.Width(L"Hello world"), r.Width(L"Hello world"));
    EXPECT_NE(i.Metrics().tmItalic, 0);
    EXPECT_NE(u.Metrics().tmUnderlined, 0);

    const RECT rect{2, 2, 150, 30};
    const UINT line = DT_SINGLELINE | DT_NOPREFIX;
    const CDibBitmap plain = Ink(160, 32, L"Hello world", rect, line, regular.Get());
    const int width = r.Width(L"Hello world");
    // Underline and strikeout add a row of ink as wide as the text, which plain text has nowhere.
    auto longestRun = [](const CDibBitmap& bitmap, int y) {
        int longest = 0, run = 0;
        for (int x = 0; x < 160; ++x) {
            run = dibtest::PixelAt(bitmap, x, y) != kSentinel ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    for (const UiFont* f : {&underlined, &struck}) {
        const CDibBitmap lined = Ink(160, 32, L"Hello world", rect, line, f->Get());
        bool found = false;
        // One row is enough, but it must be nearly solid in the lined text and mostly broken in
        // the plain text. For a width of 60 that means a run of at least 54 against one below 30,
        // so a row that the letters fill by themselves does not count.
        for (int y = 0; y < 32; ++y)
            found |= longestRun(lined, y) >= width * 9 / 10 && longestRun(plain, y) < width / 2;
        EXPECT_TRUE(found);
    }
    // Italic and bold draw differently from regular text.
    EXPECT_NE(dibtest::Bytes(Ink(160, 32, L"Hello world", rect, line, italic.Get())), dibtest::Bytes(plain));
    EXPECT_NE(dibtest::Bytes(Ink(160, 32, L"Hello world", rect, line, bold.Get())), dibtest::Bytes(plain));
}

TEST(TextLayout, ReturnValuesAreTextHeights) {
    // The platform's DrawTextW straight on a DC with the default GUI font (13 pixels per line).
    HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
    MeasuringDC dc(static_cast<HFONT>(gui));
    // The heights in the table are multiples of 13, so with another line height the cases would
    // mean nothing and the test stops here.
    ASSERT_EQ(dc.Metrics().tmHeight, 13);
    struct Case {
        const wchar_t* text;
        UINT format;
        LONG width;
        int expected;
    };
    // All cases use a rectangle 40 high. Centring puts the 13 pixel line at 14, so its bottom is
    // at 27; bottom alignment gives 27 + 13 = 40. The six short lines start at 0, 13, 26 and 39:
    // the fourth ends at 52, past 40, and drawing stops, while DT_NOCLIP goes on to 6 * 13 = 78.
    const Case cases[] = {
        {L"Hello", DT_SINGLELINE, 100, 13},
        {L"Hello", DT_SINGLELINE | DT_CENTER | DT_VCENTER, 100, 27},  // offset from the top to the text's bottom
        {L"Hello", DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 100, 40},
        {L"Hello world", DT_WORDBREAK, 40, 26},
        {L"Hello world", DT_WORDBREAK, 100, 13},
        {L"Hello world again", DT_WORDBREAK | DT_VCENTER, 60, 39},  // vertical placement needs DT_SINGLELINE
        {L"Line1\nLine2", 0, 100, 26},
        {L"Line1\r\nLine2\rLine3", 0, 100, 39},
        {L"Line1\nLine2", DT_SINGLELINE, 100, 13},
        {L"a\rb\rc\rd\re\rf", 0, 100, 52},  // drawing stops after the line that reaches the bottom
        {L"a\rb\rc\rd\re\rf", DT_NOCLIP, 100, 78},
        {L"Hello", DT_CALCRECT | DT_SINGLELINE, 100, 13},
        {L"Hello world", DT_CALCRECT | DT_WORDBREAK, 40, 26},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because the DT_CALCRECT ones write their result into it.
        RECT rect{0, 0, c.width, 40};
        EXPECT_EQ(::DrawTextW(dc.Get(), c.text, -1, &rect, c.format), c.expected)
            << "format " << std::hex << c.format << " text " << std::dec << c.text[0];
    }
    RECT rect{0, 0, 100, 40};
    // A null text gives 0, unlike an empty one, which the next test shows to count as a line of
    // 13.
    EXPECT_EQ(::DrawTextW(dc.Get(), nullptr, -1, &rect, DT_SINGLELINE), 0);
}

TEST(TextLayout, MeasuringGivesTheTextsExtent) {
    MeasuringDC dc(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    const int hello = dc.Width(L"Hello");
    // The corner is away from the origin, so a result that forgot to add the rectangle's position
    // would show.
    RECT single{5, 6, 100, 40};
    EXPECT_EQ(::DrawTextW(dc.Get(), L"Hello", -1, &single, DT_CALCRECT | DT_SINGLELINE | DT_CENTER), 13);
    EXPECT_EQ(single.left, 5);  // not centred: the extent starts where the rectangle does
    EXPECT_EQ(single.top, 6);
    EXPECT_EQ(single.right, 5 + hello);
    EXPECT_EQ(single.bottom, 6 + 13);
    // Too small both ways, and without DT_WORDBREAK the text may not wrap: the right edge has to
    // move out to the full width.
    RECT tooNarrow{0, 0, 10, 10};
    EXPECT_EQ(::DrawTextW(dc.Get(), L"Hello world", -1, &tooNarrow, DT_CALCRECT), 13);
    EXPECT_EQ(tooNarrow.right, dc.Width(L"Hello world"));  // widened to fit
    // 40 pixels hold either word but not both, hence two lines and a height of 26.
    RECT wrapped{0, 0, 40, 40};
    EXPECT_EQ(::DrawTextW(dc.Get(), L"Hello world", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_CENTER), 26);
    EXPECT_EQ(wrapped.right, std::max(hello, dc.Width(L"world")));  // shrunk to the widest line
    EXPECT_EQ(wrapped.bottom, 26);
    // For an empty string the return value and the rectangle disagree: the call gives one line
    // height, yet the rectangle shrinks to its top left corner, with no width and no height.
    RECT empty{3, 4, 100, 40};
    EXPECT_EQ(::DrawTextW(dc.Get(), L"", -1, &empty, DT_CALCRECT), 13);
    EXPECT_EQ(empty.right, 3);
    EXPECT_EQ(empty.bottom, 4);
}

TEST(TextLayout, ACentredLineSitsInTheMiddle) {
    UiFont font;
    MeasuringDC dc(font.Get());
    const int width = dc.Width(L"Hello"), height = dc.Metrics().tmHeight;
    // Even and odd sizes (100 by 40, 101 by 41, 57 by 22) and corners away from the origin, so
    // both the rounding of the spare space and the rectangle's offset are exercised.
    const RECT rects[] = {{0, 0, 100, 40}, {0, 0, 101, 41}, {7, 3, 64, 25}, {10, 20, 110, 60}};
    for (const RECT& rect : rects) {
        SCOPED_TRACE(::testing::Message() << rect.left << "," << rect.top << " " << rect.right << "x" << rect.bottom);
        const UINT centred = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
        const RECT box = BoxOf(Opaque(120, 64, L"Hello", rect, centred, font.Get()));
        EXPECT_EQ(box.right - box.left, width);
        EXPECT_EQ(box.bottom - box.top, height);
        // The two margins may differ by one when the spare space is odd: a cell of 13 in a height
        // of 40 leaves 27, split into 14 and 13.
        EXPECT_LE(std::abs((box.left - rect.left) - (rect.right - box.right)), 1);
        EXPECT_LE(std::abs((box.top - rect.top) - (rect.bottom - box.bottom)), 1);
        // The ink inside sits centred too, within what the side bearings allow.
        const Changes ink = ChangedPixels(Ink(120, 64, L"Hello", rect, centred, font.Get()));
        // Checked across only: "Hello" has no descenders, so its ink does not fill the cell evenly
        // from top to bottom.
        EXPECT_LE(std::abs((ink.box.left - rect.left) - (rect.right - ink.box.right)), 3);
    }
}

TEST(TextLayout, RightAndBottomAlignedTextEndsAtTheEdges) {
    UiFont font;
    const RECT rect{10, 5, 110, 45};
    const RECT box = BoxOf(Opaque(120, 50, L"Hello", rect, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, font.Get()));
    // The background box includes the last letter's side bearing, so it must meet the edge
    // exactly; the ink further down may stop up to two pixels short of it.
    EXPECT_EQ(box.right, rect.right);
    EXPECT_EQ(box.bottom, rect.bottom);
    const Changes ink = ChangedPixels(Ink(120, 50, L"Hello", rect, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, font.Get()));
    EXPECT_GE(ink.box.right, rect.right - 2);
    EXPECT_LE(ink.box.right, rect.right);
    // DT_LEFT and DT_TOP are zero, so a format without alignment flags means the top left corner.
    const RECT top = BoxOf(Opaque(120, 50, L"Hello", rect, DT_SINGLELINE, font.Get()));
    EXPECT_EQ(top.left, rect.left);
    EXPECT_EQ(top.top, rect.top);
}

TEST(TextLayout, WrappedLinesAreOneLineHeightApart) {
    UiFont font;
    MeasuringDC dc(font.Get());
    const int lineHeight = dc.Metrics().tmHeight;
    // Five pixels more than one word: the first "Hello" fits, but a blank and a second one do not,
    // so the text wraps between them.
    const RECT rect{4, 3, 4 + dc.Width(L"Hello") + 5, 60};
    const CDibBitmap ink = Ink(80, 64, L"Hello Hello", rect, DT_WORDBREAK, font.Get());
    const Changes changes = ChangedPixels(ink);
    ASSERT_FALSE(changes.Empty());
    EXPECT_GE(changes.box.top, rect.top);
    // The bottom edge has to lie in the second line's band, below the first line but no lower than
    // two line heights, which shows that exactly two lines were drawn.
    EXPECT_LE(changes.box.bottom, rect.top + 2 * lineHeight);
    EXPECT_GT(changes.box.bottom, rect.top + lineHeight);
    // Both lines hold the same word at the same left edge, so each pixel of the first band must
    // reappear one line height lower. The first mismatch ends the test instead of reporting
    // thousands.
    for (int y = rect.top; y < rect.top + lineHeight; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(dibtest::PixelAt(ink, x, y + lineHeight), dibtest::PixelAt(ink, x, y)) << x << "," << y;
    // Hard line breaks likewise.
    const CDibBitmap broken = Ink(80, 64, L"Hello\r\nHello", RECT{4, 3, 80, 60}, 0, font.Get());
    // This text starts at the same corner, and the blank at which the other one wrapped leaves no
    // ink, so the two pictures must be identical although this rectangle is wider.
    EXPECT_EQ(dibtest::Bytes(broken), dibtest::Bytes(ink));
}

TEST(TextLayout, TabsExpandToEightAverageCharacters) {
    UiFont font;
    MeasuringDC dc(font.Get());
    const RECT rect{0, 0, 150, 20};
    const RECT box = BoxOf(Opaque(160, 20, L"A\tB", rect, DT_SINGLELINE | DT_EXPANDTABS, font.Get()));
    // "A" is narrower than the first tab stop, so "B" begins exactly there. With an average width
    // of 5 the stop is at 40, and the box is 40 plus the width of "B".
    EXPECT_EQ(box.right - box.left, 8 * dc.Metrics().tmAveCharWidth + dc.Width(L"B"));
}

TEST(TextLayout, APrefixUnderlinesOneLetterBelowTheBaseline) {
    UiFont font;
    MeasuringDC dc(font.Get());
    const TEXTMETRICW tm = dc.Metrics();
    const RECT rect{3, 2, 100, 30};
    const CDibBitmap prefixed = Ink(104, 32, L"&File", rect, DT_SINGLELINE, font.Get());
    const CDibBitmap plain = Ink(104, 32, L"File", rect, DT_SINGLELINE, font.Get());
    // Counted because the loop's checks would all pass if the two pictures were the same, that is,
    // if no underline had been drawn.
    int differing = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 104; ++x) {
            if (dibtest::PixelAt(prefixed, x, y) == dibtest::PixelAt(plain, x, y)) continue;
            ++differing;
            // Rows from the ascent down lie below the baseline. A difference above it would mean
            // that the prefix had moved or changed the letters themselves.
            EXPECT_GE(y, rect.top + tm.tmAscent) << "above the baseline";
            EXPECT_LT(y, rect.top + tm.tmHeight);
            EXPECT_GE(x, rect.left);
            EXPECT_LE(x, rect.left + dc.Width(L"F")) << "beyond the letter";
        }
    EXPECT_GT(differing, 2);
    // "&&" is one ampersand; DT_NOPREFIX shows every ampersand.
    EXPECT_EQ(dibtest::Bytes(Ink(104, 32, L"A&&B", rect, DT_SINGLELINE, font.Get())),
              dibtest::Bytes(Ink(104, 32, L"A&B", rect, DT_SINGLELINE | DT_NOPREFIX, font.Get())));
    // Drawn literally, the ampersand pushes the word to the right. Half its width is enough as
    // proof and leaves room for side bearings.
    const Changes literal = ChangedPixels(Ink(104, 32, L"&File", rect, DT_SINGLELINE | DT_NOPREFIX, font.Get()));
    EXPECT_GT(literal.box.right, ChangedPixels(plain).box.right + dc.Width(L"&") / 2);
}

TEST(TextLayout, AnEllipsisKeepsTheLineInsideTheRectangle) {
    UiFont font;
    const RECT rect{0, 0, 60, 20};
    const wchar_t* text = L"Hello world again and more";
    // DT_NOCLIP is set in both drawings and the bitmap is far wider than the rectangle, so it is
    // the ellipsis that must hold the text back, not clipping.
    const Changes overflowing = ChangedPixels(Ink(200, 20, text, rect, DT_SINGLELINE | DT_NOCLIP, font.Get()));
    const Changes shortened =
        ChangedPixels(Ink(200, 20, text, rect, DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS, font.Get()));
    // Shows first that the full text really is too long; otherwise the shortened one would fit by
    // itself and prove nothing.
    EXPECT_GT(overflowing.box.right, rect.right + 20);
    EXPECT_LE(shortened.box.right, rect.right);
    EXPECT_GT(shortened.box.right, rect.right - 12);  // the dots sit at the end
    // Text that fits is left alone.
    EXPECT_EQ(dibtest::Bytes(Ink(200, 20, L"Hello", rect, DT_SINGLELINE | DT_END_ELLIPSIS, font.Get())),
              dibtest::Bytes(Ink(200, 20, L"Hello", rect, DT_SINGLELINE, font.Get())));
}

TEST(TextLayout, TextStaysInsideItsRectangleUnlessToldNotTo) {
    UiFont font;
    const RECT rect{10, 4, 40, 12};  // narrower and lower than the text
    // Drawn with a background, so the painted box has to be clipped as well as the glyphs.
    const Changes clipped = ChangedPixels(Opaque(120, 30, L"Hello world", rect, DT_SINGLELINE, font.Get()));
    EXPECT_GE(clipped.box.left, rect.left);
    EXPECT_GE(clipped.box.top, rect.top);
    EXPECT_LE(clipped.box.right, rect.right);
    EXPECT_LE(clipped.box.bottom, rect.bottom);
    // The same drawing without clipping passes both edges, so it was the clipping that held the
    // first one in.
    const Changes free = ChangedPixels(Opaque(120, 30, L"Hello world", rect, DT_SINGLELINE | DT_NOCLIP, font.Get()));
    EXPECT_GT(free.box.right, rect.right);
    EXPECT_GT(free.box.bottom, rect.bottom);
    // A rectangle partly off the bitmap draws the visible part only.
    CDibBitmap target = Filled(30, 10);
    // The bitmap is 30 by 10, so only x from 0 to 25 and all ten rows can show; the text begins 20
    // pixels left of it.
    const RECT off{-20, -5, 25, 20};
    EXPECT_TRUE(CDibDrawAction::DrawTextExW(&target, L"Hello world", &off, DT_SINGLELINE, font.Get(), 0, kBkColor));
    EXPECT_FALSE(ChangedPixels(target).Empty());
}
