// DrawTextW's results, rectangles and counts as Windows records them: Wine's user32 conformance test
// text.c, test_DrawTextCalcRect (its wide-character part, whose ok() checks pass on Windows).
#include "platform/PlatformSupport.h"

#include <string>

using namespace platformtest;

namespace {

constexpr uint32_t kUntouched = 0x80FFFFFF;
const wchar_t kText[] = L"Wide char string";

class TextDC {
public:
    TextDC() : m_surface(120, 120) {
        m_surface.Fill(kUntouched);
        SelectObject(m_surface.dc(), GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(m_surface.dc(), TRANSPARENT);
    }
    HDC dc() const { return m_surface.dc(); }
    bool Untouched() {
        for (uint32_t p : m_surface.Pixels())
            if (p != kUntouched) return false;
        return true;
    }

private:
    Surface m_surface;
};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

const UINT kFormats[] = {0, DT_CALCRECT, DT_CALCRECT | DT_SINGLELINE, DT_SINGLELINE | DT_CENTER | DT_VCENTER,
                         DT_WORDBREAK | DT_CALCRECT};

}  // namespace

// (The record has no measuring call with an empty string and a count of 0; Wine measures it as the
// empty string then, softgdi as any count of 0.)
TEST(DrawTextRecord, ACountOfZeroReturnsALineHeightAndLeavesTheRectangle) {
    TextDC t;
    for (const wchar_t* text : {kText})
        for (UINT format : kFormats) {
            RECT rect{10, 10, 100, 100};
            const RECT before = rect;
            EXPECT_NE(DrawTextW(t.dc(), text, 0, &rect, format), 0) << format;
            EXPECT_TRUE(Same(rect, before)) << format << " " << Text(rect);
        }
    EXPECT_TRUE(t.Untouched());
}

TEST(DrawTextRecord, NullTextReturnsZeroAndLeavesTheRectangle) {
    TextDC t;
    for (int count : {-1, 0, 10})
        for (UINT format : kFormats) {
            RECT rect{10, 10, 100, 100};
            const RECT before = rect;
            EXPECT_EQ(DrawTextW(t.dc(), nullptr, count, &rect, format), 0) << count << " " << format;
            EXPECT_TRUE(Same(rect, before)) << count << " " << format << " " << Text(rect);
        }
    EXPECT_TRUE(t.Untouched());
}

TEST(DrawTextRecord, AnEmptyStringMeasuresOneEmptyLine) {
    TextDC t;
    RECT rect{10, 10, 100, 100};
    EXPECT_NE(DrawTextW(t.dc(), L"", -1, &rect, DT_CALCRECT), 0);
    EXPECT_EQ(rect.left, rect.right) << Text(rect);
    EXPECT_EQ(rect.top, rect.bottom) << Text(rect);

    rect = RECT{10, 10, 100, 100};
    const int height = DrawTextW(t.dc(), L"", -1, &rect, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(height, 0);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 10);
    EXPECT_EQ(rect.right, 10) << Text(rect);
    EXPECT_EQ(rect.bottom, 10 + height) << Text(rect);

    rect = RECT{0, 0, 0, 0};
    EXPECT_NE(DrawTextW(t.dc(), L"", -1, &rect, DT_CALCRECT | DT_LEFT | DT_SINGLELINE), 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_NE(rect.bottom, 0);

    // Drawn, it measures the same and draws nothing.
    rect = RECT{10, 10, 100, 100};
    EXPECT_NE(DrawTextW(t.dc(), L"", -1, &rect, 0), 0);
    EXPECT_TRUE(t.Untouched());
}

TEST(DrawTextRecord, AHeightOfZeroFromTheTopIsReportedAsOne) {
    TextDC t;
    RECT rect{0, 0, 0, 0};
    EXPECT_EQ(DrawTextW(t.dc(), kText, -1, &rect, DT_SINGLELINE | DT_CALCRECT | DT_BOTTOM), 1);
    rect = RECT{0, 100, 0, 100};
    EXPECT_EQ(DrawTextW(t.dc(), kText, -1, &rect, DT_SINGLELINE | DT_CALCRECT | DT_BOTTOM), 1);
    rect = RECT{0, 0, 0, 0};
    const int height = DrawTextW(t.dc(), kText, -1, &rect, DT_SINGLELINE | DT_CALCRECT | DT_TOP);
    ASSERT_GT(height, 0);
    // The text's bottom is centred onto the top edge.
    rect = RECT{0, height, 0, 0};
    EXPECT_EQ(DrawTextW(t.dc(), kText, -1, &rect, DT_SINGLELINE | DT_CALCRECT | DT_VCENTER), 1);
}

TEST(DrawTextRecord, WordsBreakOnePerLineInAOnePixelWidth) {
    TextDC t;
    const wchar_t* text = L"line1 line2";
    RECT rect{0, 0, 1, 1};
    const int line = DrawTextW(t.dc(), text, -1, &rect, DT_CALCRECT);
    ASSERT_GT(line, 0);
    rect = RECT{0, 0, 1, 1};
    EXPECT_EQ(DrawTextW(t.dc(), text, -1, &rect, DT_CALCRECT | DT_WORDBREAK), 2 * line);
    // DT_EDITCONTROL breaks inside the words too.
    rect = RECT{0, 0, 1, 1};
    EXPECT_GE(DrawTextW(t.dc(), text, -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL), 6 * line);
}

// (DrawTextW takes the tab size from the format's second byte with DT_TABSTOP, which DT_CALCRECT shares:
// the two do not go together, so the tabs are expanded at the default size here.)
TEST(DrawTextRecord, ExpandedTabsWidenTheMeasuredRectangleOnly) {
    TextDC t;
    RECT plain{0, 0, 10, 10}, expanded{0, 0, 10, 10};
    const int a = DrawTextW(t.dc(), L"one\ttwo", -1, &plain, DT_CALCRECT);
    const int b = DrawTextW(t.dc(), L"one\ttwo", -1, &expanded, DT_CALCRECT | DT_EXPANDTABS);
    EXPECT_GT(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(plain.left, expanded.left);
    EXPECT_EQ(plain.top, expanded.top);
    EXPECT_EQ(plain.bottom, expanded.bottom);
    EXPECT_NE(plain.right, expanded.right) << Text(plain) << " " << Text(expanded);
}

TEST(DrawTextRecord, AnInvalidDCFailsWithoutReadingTheText) {
    // Wine 8 reads the text before it looks at the DC and faults here; later Wine follows Windows, whose
    // record this is. So natively only.
    if (kWindowsBuild) GTEST_SKIP() << "Wine 8 reads the text of an invalid DC's call";
    HDC dc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0xDEADBEEF));
    RECT rect{0, 0, 10, 10};
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(DrawTextW(dc, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(0xDEADBEEF)), 100000, &rect, 0), 0);
    EXPECT_EQ(DrawTextW(dc, nullptr, -1, &rect, DT_CALCRECT), 0);
    EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
}
