// A prefix mark in front of a tab with DT_EXPANDTABS: the tab is a gap, so no underline is drawn under it,
// and the text draws exactly what it draws without the mark. Compared pixel for pixel with the unmarked
// text in the same face, so the table holds for any glyph shapes.
#include "text/TextTestSupport.h"

using namespace texttest;

TEST(TextTabPrefix, AMarkedTabDrawsAsTheUnmarkedText) {
    struct Case {
        const wchar_t* marked;
        const wchar_t* plain;
        int left;   // of the rectangle; negative edges are clipped away
        int width;  // of the rectangle
        UINT flags;
    };
    const Case kCases[] = {
        {L"&\tb", L"\tb", 0, 120, 0},
        {L"a&\tb", L"a\tb", 0, 120, 0},
        {L"x\tyy&\tz", L"x\tyy\tz", 0, 150, 0},
        {L"& &\tMMMM", L" \tMMMM", -3, 37, 0},  // only the last mark counts: the tab's
        {L"& &\tMMMM", L" \tMMMM", -3, 4, 0},   // only the tab's gap reaches into the rectangle
        {L"a&\tb", L"a\tb", 0, 120, DT_TABSTOP | (2 << 8)},
        {L"a&\tb c", L"a\tb c", 0, 30, DT_WORDBREAK},
        {L"a&\tb", L"a\tb", 0, 120, DT_CENTER | DT_SINGLELINE},
    };
    const Face face(L"DejaVu Sans", -13);
    for (const bool opaque : {false, true}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - kCases) << (opaque ? " opaque" : " transparent"));
            const RECT rect{c.left, 2, c.left + c.width, 40};
            const UINT format = DT_EXPANDTABS | c.flags;
            auto draw = [&](const wchar_t* text) {
                CDibBitmap target = Filled(160, 44);
                if (opaque) CDibDrawAction::DrawTextExW(&target, text, &rect, format, face.Get(), kTextColor, kBkColor);
                else CDibDrawAction::DrawTextExW(&target, text, &rect, format, face.Get(), kTextColor);
                return target;
            };
            const CDibBitmap marked = draw(c.marked);
            const CDibBitmap plain = draw(c.plain);
            int differing = 0;
            for (int y = 0; y < 44; ++y)
                for (int x = 0; x < 160; ++x)
                    if (dibtest::PixelAt(marked, x, y) != dibtest::PixelAt(plain, x, y)) ++differing;
            EXPECT_EQ(differing, 0);
        }
    }
}
