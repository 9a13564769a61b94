// DT_END_ELLIPSIS with DT_EXPANDTABS: only the text after the line's last tab is shortened, in what is left
// after that tab's stop; the text before it is drawn whole, and a stop past the right edge leaves the line
// as it is. Drawn without clipping, so the opaque background box shows the whole line; widths are measured
// with the platform's own calls, so the table holds for any face.
#include "text/TextTestSupport.h"

#include <functional>

using namespace texttest;

namespace {

// What a case's widths are made of: the face's tab stop and the width of a text in it.
struct Measures {
    int stop;
    std::function<int(const wchar_t*)> width;
};

}  // namespace

TEST(TextTabEllipsis, OnlyTheTextAfterTheLastTabIsShortened) {
    struct Case {
        const wchar_t* text;
        int tabChars;                               // 0: the default of 8
        std::function<int(const Measures&)> room;   // the rectangle's width
        std::function<int(const Measures&)> right;  // where the background ends, from the rectangle's left
    };
    const Case kCases[] = {
        // Nothing of "world" fits after the stop: the dots alone follow it.
        {L"hello\tworld", 0, [](const Measures& m) { return m.stop + 4; },
         [](const Measures& m) { return m.stop + m.width(L"..."); }},
        // The stop is inside, "wo" fits with the dots.
        {L"hello\tworld", 0, [](const Measures& m) { return m.stop + m.width(L"wo..."); },
         [](const Measures& m) { return m.stop + m.width(L"wo..."); }},
        // The stop lies past the edge: nothing is shortened, "hello" included.
        {L"hello\tworld", 0, [](const Measures& m) { return m.width(L"hel"); },
         [](const Measures& m) { return m.stop + m.width(L"world"); }},
        // Text before the last tab stays whole even where it passes the edge.
        {L"MMMM\tMMMM\tMM", 0, [](const Measures& m) { return 2 * m.stop + 1; },
         [](const Measures& m) { return 2 * m.stop + m.width(L"..."); }},
        // The last stop is past the edge, an earlier one inside: the line is left as it is.
        {L"a\tb\tc", 0, [](const Measures& m) { return m.stop + 2; },
         [](const Measures& m) { return 2 * m.stop + m.width(L"c"); }},
        // Without a tab the whole line is shortened, as always.
        {L"hello world", 0, [](const Measures& m) { return m.width(L"hel..."); },
         [](const Measures& m) { return m.width(L"hel..."); }},
    };
    const FaceCase kFaces[] = {{L"DejaVu Sans", -13}, {L"DejaVu Sans", -11}};
    for (const FaceCase& fc : kFaces) {
        const Face face(fc.name, fc.height);
        const MeasuringDC dc(face.Get());
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << "face height " << fc.height << ", case " << (&c - kCases));
            const int tabChars = c.tabChars ? c.tabChars : 8;
            const Measures m{tabChars * static_cast<int>(dc.Metrics().tmAveCharWidth),
                             [&](const wchar_t* t) { return dc.Width(t); }};
            const int left = 4;
            const RECT rect{left, 2, left + c.room(m), 28};
            UINT format = DT_EXPANDTABS | DT_END_ELLIPSIS | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX;
            if (c.tabChars) format |= DT_TABSTOP | (static_cast<UINT>(c.tabChars) << 8);
            CDibBitmap target = Filled(400, 30);
            CDibDrawAction::DrawTextExW(&target, c.text, &rect, format, face.Get(), kTextColor, kBkColor);
            const RECT box = BoxOf(target);
            EXPECT_EQ(box.left, left);
            EXPECT_EQ(box.right, left + c.right(m));
        }
    }
}
