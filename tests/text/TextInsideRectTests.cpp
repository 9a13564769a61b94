// Unless DT_NOCLIP is given, text stays inside its rectangle (the area between its edges, put in order)
// on every build: the library clips to it rather than trusting the graphics services, some of which let
// a transparent line or a wrapped last line reach past it.
#include "text/TextTestSupport.h"

#include <algorithm>

namespace {

using namespace texttest;

TEST(TextInsideRect, NoInkOutsideTheRectangleUnlessNoClip) {
    auto face = [](int height, DWORD italic) {
        return CreateFontW(height, 0, 0, 0, FW_NORMAL, italic, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"DejaVu Sans");
    };
    const HFONT font = face(13, 0), small = face(10, TRUE);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(small, nullptr);
    struct Case {
        const wchar_t* text;
        RECT rect;
        UINT format;
        bool opaque;
        HFONT font;
    };
    const Case cases[] = {
        {L"MMMM  a  world", {19, 13, -32, 32}, DT_CENTER, false, font},  // inverted: ink only between -32 and 19
        {L"MMMM  a  world", {19, 13, -32, 32}, DT_CENTER, true, font},
        {L"&File\tA&&B12:30 A&&BCancel", {50, 17, 59, 26}, DT_VCENTER | DT_WORDBREAK, true, small},  // wrapped
        {L"&File\tA&&B12:30 A&&BCancel", {50, 17, 59, 26}, DT_VCENTER | DT_WORDBREAK, false, small},
        {L"Wide-word-without-blanks", {10, 5, 30, 12}, DT_RIGHT | DT_SINGLELINE, false, font},
        {L"Hello", {60, 30, 40, 20}, DT_SINGLELINE | DT_CENTER | DT_VCENTER, true, font},  // inverted both ways
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rect {" << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                        << c.rect.bottom << "} format " << c.format << " opaque " << c.opaque);
        const RECT inside{std::min(c.rect.left, c.rect.right), std::min(c.rect.top, c.rect.bottom),
                          std::max(c.rect.left, c.rect.right), std::max(c.rect.top, c.rect.bottom)};
        CDibBitmap clipped = Filled(96, 40);
        ASSERT_TRUE(c.opaque
                        ? CDibDrawAction::DrawTextExW(&clipped, c.text, &c.rect, c.format, c.font, kTextColor, kBkColor)
                        : CDibDrawAction::DrawTextExW(&clipped, c.text, &c.rect, c.format, c.font, kTextColor));
        const Changes changes = ChangedPixels(clipped);
        if (changes.Empty()) continue;
        EXPECT_GE(changes.box.left, inside.left);
        EXPECT_GE(changes.box.top, inside.top);
        EXPECT_LE(changes.box.right, inside.right);
        EXPECT_LE(changes.box.bottom, inside.bottom);
    }

    // With DT_NOCLIP the line may leave the rectangle: a word wider than it shows past its right edge.
    CDibBitmap free = Filled(96, 40);
    const RECT narrow{10, 5, 20, 30};
    CDibDrawAction::DrawTextExW(&free, L"Wide-word-without-blanks", &narrow, DT_SINGLELINE | DT_NOCLIP, font,
                                kTextColor);
    EXPECT_GT(ChangedPixels(free).box.right, narrow.right);
    DeleteObject(font);
    DeleteObject(small);
}

}  // namespace
