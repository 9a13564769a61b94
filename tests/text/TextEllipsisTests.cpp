// DT_END_ELLIPSIS on the last line drawn: where the rectangle's bottom stops the drawing before the end of
// the text, that line ends in "..." even when it fits (the rest of the text is what the dots stand for);
// a line that is the end of the text gets them only when it is too wide. Widths are measured with the
// platform's own calls and lines read from their opaque background (text in the background colour) in
// their top row, so the table holds for any face.
#include "text/TextTestSupport.h"

#include <string>

using namespace texttest;

namespace {

constexpr int kWidth = 200;

// How far the background of the line whose top row is row reaches from the left.
int PaintedWidth(const CDibBitmap& target, int row) {
    int x = 0;
    while (x < kWidth && dibtest::PixelAt(target, x, row) != kSentinel) ++x;
    return x;
}

// The width of the longest start of text that fits in width with "..." after it.
int Fitted(const MeasuringDC& dc, const std::wstring& text, int width) {
    for (size_t n = text.size(); n > 0; --n) {
        const int fitted = dc.Width((text.substr(0, n) + L"...").c_str());
        if (fitted <= width) return fitted;
    }
    return dc.Width(L"...");
}

}  // namespace

TEST(TextEllipsis, TheLastLineDrawnEndsInDotsWhenTextIsLeft) {
    const wchar_t* const kFaces[] = {L"DejaVu Sans", L"DejaVu Serif"};
    for (const wchar_t* name : kFaces) {
        const HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, name);
        const MeasuringDC dc(font);
        const int h = dc.Metrics().tmHeight;
        const int one = dc.Width(L"one"), oneDots = dc.Width(L"one...");
        const int two = dc.Width(L"two");
        ASSERT_LT(oneDots, kWidth);
        const struct {
            const wchar_t* text;
            UINT format;
            int width, height;
            int first, second;  // the painted widths of the first and second lines (-1: not looked at)
        } cases[] = {
            // Cut by the bottom with text left, down to a single line end: dots although "one" fits.
            {L"one\ntwo", 0, kWidth, h / 2, oneDots, -1},
            {L"one\r\n", 0, kWidth, h / 2, oneDots, -1},
            {L"one two", DT_WORDBREAK, one + 2, h / 2, Fitted(dc, L"one", one + 2), -1},
            // The line ends inside the rectangle and the next one starts at its bottom: that one is the
            // last drawn, so the first keeps all of its text.
            {L"one\ntwo", 0, kWidth, h, one, -1},
            // Everything drawn: no dots; the end of the text gets them only when too wide.
            {L"one\ntwo", 0, kWidth, 3 * h, one, two},
            {L"one", 0, one - 1, 3 * h, Fitted(dc, L"one", one - 1), -1},
            {L"one\n", 0, kWidth, 3 * h, one, -1},
            // Nothing stops the drawing with DT_NOCLIP.
            {L"one\ntwo", DT_NOCLIP, kWidth, h / 2, one, two},
            // In an inverted rectangle nothing is shortened.
            {L"one", DT_NOCLIP, -20, 3 * h, one, -1},
            // With DT_EDITCONTROL the last line drawn is the last one that shows whole.
            {L"one\ntwo\nthree", DT_EDITCONTROL, kWidth, 2 * h - 2, oneDots, -1},
            {L"one\ntwo\nthree", DT_EDITCONTROL, kWidth, 2 * h - 1, one, dc.Width(L"two...")},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << name << " format " << c.format << " " << c.width << "x" << c.height
                                              << " text #" << (&c - cases));
            CDibBitmap target = Filled(kWidth, 4 * h);
            const RECT rect{0, 0, c.width, c.height};
            ASSERT_TRUE(CDibDrawAction::DrawTextExW(&target, c.text, &rect, c.format | DT_END_ELLIPSIS, font, kBkColor,
                                                    kBkColor));
            EXPECT_EQ(PaintedWidth(target, 0), c.first);
            if (c.second >= 0) {
                EXPECT_EQ(PaintedWidth(target, h), c.second);
            }
        }
        DeleteObject(font);
    }
}
