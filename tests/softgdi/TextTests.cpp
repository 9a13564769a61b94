// softgdi's fonts and DrawTextW: metrics and layout as observed on the platform with the same face,
// prefixes and ellipses, blending, what happens without any face, hostile input, and the glyph
// cache under concurrent use.
#include <softgdi/diagnostics.h>
#include <softgdi/windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The top byte 0x80 is what marks a pixel as untouched: text and its background are written with
// alpha zero, so even a pixel drawn white differs from this white. The white colour itself makes
// black text come out as plain grey levels.
constexpr uint32_t kSentinel = 0x80FFFFFF;

// A memory DC drawing on its own top-down 32-bit section.
class Surface {
public:
    // The handles are made in the order that ~Surface undoes. The pixels belong to the bitmap, so
    // m_bits is valid just as long as m_bitmap exists. With the default depth each pixel is one
    // uint32_t and rows have no padding, which At, Fill and Ink rely on.
    Surface(int width, int height, int bitCount = 32) : m_width(width), m_height(height) {
        BITMAPINFO info;
        memset(&info, 0, sizeof info);
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the section top-down, so row 0 comes first in memory and At can
        // index with y * width + x without flipping.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
        void* bits = nullptr;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint32_t*>(bits);
        // Rows are rounded up to whole 32-bit words. A 24-bit surface of 40 x 16 has 960 bits a
        // row, which is 30 words or 120 bytes, and 1920 bytes in all.
        m_bytes = static_cast<size_t>(((width * bitCount + 31) / 32) * 4) * height;
        // The bitmap that the DC came with is kept so that the destructor can select it again; a
        // bitmap should not be deleted while a DC still holds it.
        m_previous = SelectObject(m_dc, m_bitmap);
        SelectObject(m_dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(m_dc, TRANSPARENT);
        // Fill writes one uint32_t per pixel, so it fits 32-bit surfaces alone. On the 24-bit
        // surface of 40 x 16 it would write 2560 bytes into 1920, hence the byte-wise memset by
        // m_bytes for other depths.
        if (bitCount == 32) Fill(kSentinel);
        else memset(m_bits, 0x5A, m_bytes);
    }
    // The bitmap is deselected first, then deleted, then the DC goes. The font is not put back
    // here, so a test that selects its own font must deselect it before deleting it.
    ~Surface() {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    // A copy would hold the same handles and its destructor would delete them a second time.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC dc() const { return m_dc; }
    uint32_t At(int x, int y) const { return m_bits[static_cast<size_t>(y) * m_width + x]; }
    void Fill(uint32_t pixel) {
        for (int i = 0; i < m_width * m_height; ++i) m_bits[i] = pixel;
    }
    // Copies the whole buffer, row padding included, so that two surfaces of the same size and
    // depth can be compared with one EXPECT_EQ, also after the surface is gone.
    std::vector<uint8_t> Bytes() const {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(m_bits);
        return std::vector<uint8_t>(p, p + m_bytes);
    }
    // The rectangle is taken by value, so a caller can pass a temporary and its own copy stays as
    // it was. What DT_CALCRECT writes back is lost here, which is why the measuring tests call
    // DrawTextW directly.
    int Draw(const wchar_t* text, RECT rect, UINT format, int count = -1) {
        return DrawTextW(m_dc, text, count, &rect, format);
    }
    // Bounding box of the pixels that are not the sentinel; empty (0,0,0,0) when there are none.
    RECT Ink() const {
        // The box starts inside out, so the first inked pixel sets all four sides. Right and
        // bottom are exclusive: a last inked column of 19 gives right = 20. A left side still at
        // INT_MAX means that no pixel was found.
        RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (At(x, y) != kSentinel) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box.left == INT_MAX ? RECT{0, 0, 0, 0} : box;
    }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_width, m_height;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_previous;
    uint32_t* m_bits;
    size_t m_bytes;
};

// The buffer starts zeroed, so a call that writes nothing yields an empty string, which simply
// compares unequal to the expected face name.
std::wstring FaceOf(HDC dc) {
    wchar_t name[64] = {};
    GetTextFaceW(dc, 64, name);
    return name;
}

// Numbers observed on the platform are those of DejaVu Sans; on a machine whose default sans-serif
// face is another one they do not apply.
#define REQUIRE_DEJAVU(dc)                                                                   \
    do {                                                                                     \
        if (FaceOf(dc) != L"DejaVu Sans") GTEST_SKIP() << "default face is not DejaVu Sans"; \
    } while (0)

// The caller owns the font and must delete it. The sign of height matters: a negative value asks
// for a character height and a positive one for a cell height, so -11 realises 13 pixels tall and
// 11 realises 10.
HFONT Font(int height, int weight = FW_NORMAL, const wchar_t* face = L"MS Shell Dlg") {
    return CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// Puts fontconfig back on the system configuration when a test that re-pointed it ends.
struct SystemFontsOnExit {
    // Being a destructor, this also runs when an ASSERT leaves the test early, so later tests in
    // the same process do not inherit the temporary font directory. Tests declare it before their
    // Surface, so it runs after the surface is destroyed.
    ~SystemFontsOnExit() { softgdi_text_use_font_config(nullptr); }
};

// mkdtemp replaces the X characters in place, so the pattern has to be a writable array and not a
// pointer to a literal. The result is empty when no directory could be made, and callers assert on
// that.
std::string TempDir() {
    char pattern[] = "/tmp/softgdi-fonts-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

// Writes a configuration that names a single font directory and keeps fontconfig's cache under
// dir, so removing dir at the end of a test removes the cache as well. Returns the path of the
// file, or an empty string when it cannot be opened.
std::string WriteConfig(const std::string& dir, const std::string& fontDir) {
    const std::string path = dir + "/fonts.conf";
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return "";
    fprintf(f,
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            "  <dir>%s</dir>\n  <cachedir>%s/cache</cachedir>\n</fontconfig>\n",
            fontDir.c_str(), dir.c_str());
    fclose(f);
    return path;
}

}  // namespace

TEST(SoftgdiText, TheDefaultGuiFontHasThePlatformsMetrics) {
    Surface s(8, 8);
    REQUIRE_DEJAVU(s.dc());
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(s.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmAscent, 10);
    EXPECT_EQ(tm.tmDescent, 3);
    EXPECT_EQ(tm.tmInternalLeading, 2);
    EXPECT_EQ(tm.tmExternalLeading, 0);
    EXPECT_EQ(tm.tmAveCharWidth, 6);
    EXPECT_EQ(tm.tmMaxCharWidth, 31);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    // TMPF_FIXED_PITCH has the opposite sense of its name: the bit is set for a font of variable
    // pitch, so it is right to find it on this proportional face.
    EXPECT_EQ(tm.tmPitchAndFamily, TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE | FF_SWISS);
    EXPECT_EQ(tm.tmFirstChar, 32);
    EXPECT_EQ(tm.tmBreakChar, 32);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(s.dc(), L"Hello", 5, &size));
    EXPECT_EQ(size.cx, 28);
    EXPECT_EQ(size.cy, 13);
    EXPECT_TRUE(GetTextExtentPoint32W(s.dc(), L"W", 1, &size));
    EXPECT_EQ(size.cx, 11);
    // Measuring no characters succeeds and gives zero for the height too, unlike DrawTextW, which
    // returns a full line height of 13 for an empty string.
    EXPECT_TRUE(GetTextExtentPoint32W(s.dc(), L"", 0, &size));
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    EXPECT_FALSE(GetTextExtentPoint32W(s.dc(), L"a", -1, &size));
    EXPECT_FALSE(GetTextExtentPoint32W(s.dc(), L"a", 1, nullptr));
    EXPECT_FALSE(GetTextMetricsW(s.dc(), nullptr));
    EXPECT_EQ(GetTextFaceW(s.dc(), 0, nullptr), 12);  // "DejaVu Sans" and its terminator
    wchar_t shortName[4];
    // The count includes the terminator, so a buffer of 4 receives three letters and a zero, and
    // the call returns 4.
    EXPECT_EQ(GetTextFaceW(s.dc(), 4, shortName), 4);
    EXPECT_EQ(std::wstring(shortName), L"Dej");
}

TEST(SoftgdiText, HeightsWeightsAndFacesRealiseAsObserved) {
    Surface s(8, 8);
    REQUIRE_DEJAVU(s.dc());
    struct Case {
        int height, weight;
        const wchar_t* face;
        int tmHeight, ascent, descent, internalLeading, hello;
    };
    // In each row ascent and descent add up to tmHeight, as in 10 + 3 = 13. A positive height acts
    // as an upper bound on the cell: 11 gives 10 and 12 gives 11, while 13 is met exactly. Height
    // 0 realises like 16, and -1 still gives a usable cell of one pixel. The last rows ask for
    // other or absent faces and must land on the same one.
    const Case cases[] = {
        {-11, FW_NORMAL, L"MS Shell Dlg", 13, 10, 3, 2, 28},
        {11, FW_NORMAL, L"MS Shell Dlg", 10, 8, 2, 1, 25},
        {12, FW_NORMAL, L"MS Shell Dlg", 11, 9, 2, 2, 26},
        {13, FW_NORMAL, L"MS Shell Dlg", 13, 10, 3, 2, 28},
        {-13, FW_NORMAL, L"MS Shell Dlg", 15, 12, 3, 2, 34},
        {16, FW_NORMAL, L"MS Shell Dlg", 16, 13, 3, 2, 37},
        {-16, FW_NORMAL, L"MS Shell Dlg", 19, 15, 4, 3, 40},
        {-20, FW_NORMAL, L"MS Shell Dlg", 24, 19, 5, 3, 51},
        {0, FW_NORMAL, L"MS Shell Dlg", 16, 13, 3, 2, 37},
        {100, FW_NORMAL, L"MS Shell Dlg", 100, 80, 20, 14, 219},
        {-100, FW_NORMAL, L"MS Shell Dlg", 117, 93, 24, 16, 254},
        {-1, FW_NORMAL, L"MS Shell Dlg", 1, 1, 0, 0, 3},
        {-11, FW_BOLD, L"MS Shell Dlg", 13, 10, 3, 2, 32},
        {-11, FW_NORMAL, L"No Such Face", 13, 10, 3, 2, 28},
        {-11, FW_NORMAL, L"", 13, 10, 3, 2, 28},
        {-11, FW_NORMAL, L"Tahoma", 13, 10, 3, 2, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "height " << c.height << " weight " << c.weight);
        HFONT font = Font(c.height, c.weight, c.face);
        HGDIOBJ previous = SelectObject(s.dc(), font);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(s.dc(), &tm));
        EXPECT_EQ(tm.tmHeight, c.tmHeight);
        EXPECT_EQ(tm.tmAscent, c.ascent);
        EXPECT_EQ(tm.tmDescent, c.descent);
        EXPECT_EQ(tm.tmInternalLeading, c.internalLeading);
        EXPECT_EQ(tm.tmWeight, c.weight >= FW_BOLD ? FW_BOLD : FW_NORMAL);
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32W(s.dc(), L"Hello", 5, &size));
        EXPECT_EQ(size.cx, c.hello);
        EXPECT_EQ(FaceOf(s.dc()), L"DejaVu Sans");
        // The font has to leave the DC before it is deleted, and the next round then starts from
        // the default font again.
        SelectObject(s.dc(), previous);
        DeleteObject(font);
    }
    // Italic finds the oblique face; a weight out of range is kept in the LOGFONT and realised sanely.
    HFONT italic = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 1, 0, 0, 0, 0, 0, 0, 0, L"MS Shell Dlg");
    HFONT heavy = Font(-11, 5000), negative = Font(-11, -5);
    for (HFONT f : {italic, heavy, negative}) {
        SelectObject(s.dc(), f);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(s.dc(), &tm));
        EXPECT_EQ(tm.tmHeight, 13);
        if (f == italic) {
            // The metrics report italic as 255 although the font was created with the value 1, so
            // this is not an echo of the LOGFONT field.
            EXPECT_EQ(tm.tmItalic, 255);
        } else if (f == heavy) {
            EXPECT_GE(tm.tmWeight, FW_BOLD);
        } else {
            EXPECT_EQ(tm.tmWeight, FW_NORMAL);
        }
    }
    // The last font of the loop is still selected, so the stock font replaces it before the three
    // are deleted below.
    SelectObject(s.dc(), GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW lf{};
    EXPECT_EQ(GetObjectW(heavy, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfWeight, 5000);
    for (HFONT f : {italic, heavy, negative}) DeleteObject(f);
}

TEST(SoftgdiText, LogfontsComeBackAsGivenAndTruncatedOnRequest) {
    const wchar_t* longName = L"A face name that is much longer than thirty-one characters";
    HFONT font = CreateFontW(-9, 3, 0, 0, 600, 1, 1, 1, RUSSIAN_CHARSET, 4, 2, 5, FF_ROMAN | FIXED_PITCH, longName);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    LOGFONTW lf;
    // The 0xCC filling makes a field that GetObjectW leaves out visible, since none of the
    // expected values would match it.
    memset(&lf, 0xCC, sizeof lf);
    EXPECT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -9);
    EXPECT_EQ(lf.lfWidth, 3);
    EXPECT_EQ(lf.lfWeight, 600);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfCharSet, RUSSIAN_CHARSET);
    EXPECT_EQ(lf.lfQuality, 5);
    EXPECT_EQ(lf.lfPitchAndFamily, FF_ROMAN | FIXED_PITCH);
    // LF_FACESIZE counts the terminator, so at most 31 characters of a 32-character field survive
    // from the long name.
    EXPECT_EQ(std::wstring(lf.lfFaceName), std::wstring(longName).substr(0, LF_FACESIZE - 1));
    LOGFONTW part;
    memset(&part, 0xCC, sizeof part);
    EXPECT_EQ(GetObjectW(font, 10, &part), 10);  // a truncated copy, as the platform gives
    EXPECT_EQ(memcmp(&part, &lf, 10), 0);
    // The byte just after the ten requested still has its filling, which shows that the copy stops
    // at the exact byte, here in the middle of the third LONG.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&part)[10], 0xCC);
    EXPECT_EQ(GetObjectW(font, 0, &part), 0);
    // A null buffer asks for the size needed, whereas the same zero size with a buffer, one line
    // above, copies nothing and returns 0.
    EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof lf));
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);

    // A LOGFONT whose name has no terminator is cut at the last character.
    memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    // All the slots are filled, the last included, so the name handed over has no terminator and
    // the callee has to bound its own read.
    for (wchar_t& c : lf.lfFaceName) c = L'x';
    HFONT unterminated = CreateFontIndirectW(&lf);
    LOGFONTW back{};
    GetObjectW(unterminated, sizeof back, &back);
    EXPECT_EQ(std::wstring(back.lfFaceName), std::wstring(LF_FACESIZE - 1, L'x'));
    DeleteObject(unterminated);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(GetObjectW(font, sizeof lf, &lf), 0);
}

TEST(SoftgdiText, DrawTextReturnsAndMeasuresAsObserved) {
    Surface s(110, 50);
    REQUIRE_DEJAVU(s.dc());
    struct Case {
        const wchar_t* text;
        UINT format;
        RECT rect;
        int result;
        RECT measured;  // DT_CALCRECT cases only
    };
    // A line is 13 pixels high. DT_VCENTER rounds the offset up: in a height of 40 it is 27 / 2 =
    // 13.5, taken as 14, and the result is 14 + 13 = 27. In the \r cases lines start at 10, 23 and
    // 36, and a line is laid out while its top is not past the bottom: bottom 22 gives one line,
    // 23 gives two, 36 gives three. \r\n and \n\r count as one break, so the mixed case has six
    // lines, 78 pixels.
    const Case cases[] = {
        {L"Hello", DT_CALCRECT | DT_SINGLELINE, {5, 6, 100, 40}, 13, {5, 6, 33, 19}},
        {L"Hello", DT_CALCRECT | DT_SINGLELINE | DT_CENTER, {0, 0, 100, 40}, 13, {0, 0, 28, 13}},
        {L"Hello", DT_CALCRECT | DT_SINGLELINE | DT_VCENTER, {0, 0, 100, 40}, 27, {0, 0, 28, 27}},
        {L"Hello", DT_CALCRECT | DT_SINGLELINE | DT_BOTTOM, {0, 0, 100, 40}, 40, {0, 0, 28, 40}},
        {L"Hello world", DT_CALCRECT | DT_WORDBREAK, {0, 0, 40, 40}, 26, {0, 0, 32, 26}},  // "Hello " fits
        {L"Hello world", DT_CALCRECT | DT_WORDBREAK, {0, 0, 31, 40}, 26, {0, 0, 31, 26}},  // its blank does not
        {L"Hello world", DT_CALCRECT | DT_WORDBREAK | DT_CENTER, {0, 0, 40, 40}, 26, {0, 0, 31, 26}},
        {L"Hello  world", DT_CALCRECT | DT_WORDBREAK, {0, 0, 40, 40}, 26, {0, 0, 36, 26}},
        {L"Hello world again", DT_CALCRECT | DT_WORDBREAK, {0, 0, 60, 40}, 39, {0, 0, 35, 39}},
        {L"Hello world", DT_CALCRECT | DT_WORDBREAK, {0, 0, 0, 0}, 26, {0, 0, 31, 26}},
        {L"Hello world", DT_CALCRECT, {0, 0, 10, 10}, 13, {0, 0, 63, 13}},
        {L"Hello", DT_CALCRECT, {0, 0, 0, 0}, 13, {0, 0, 28, 13}},
        {L"", DT_CALCRECT, {0, 0, 100, 40}, 13, {0, 0, 0, 0}},
        {L"Helloworldagain", DT_CALCRECT | DT_WORDBREAK, {0, 0, 40, 40}, 13, {0, 0, 90, 13}},
        {L"Hello world again and more",
         DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS,
         {0, 0, 60, 40},
         13,
         {0, 0, 60, 13}},
        {L"a\rb\n\nc\n\rd\r\ne", DT_CALCRECT, {0, 0, 100, 40}, 78, {0, 0, 7, 78}},
        {L"Line1\n", DT_CALCRECT, {0, 0, 100, 40}, 13, {0, 0, 30, 13}},
        {L"A\tB", DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS, {0, 0, 100, 40}, 13, {0, 0, 56, 13}},
        {L"&File", DT_CALCRECT | DT_SINGLELINE, {0, 0, 100, 40}, 13, {0, 0, 19, 13}},
        {L"", DT_SINGLELINE, {0, 0, 100, 40}, 13, {}},
        {L"Hello", DT_SINGLELINE | DT_VCENTER, {0, 0, 100, 38}, 26, {}},
        {L"Hello", DT_SINGLELINE | DT_VCENTER, {0, 0, 100, 41}, 27, {}},
        {L"Hello", DT_SINGLELINE | DT_VCENTER, {0, 0, 100, 42}, 28, {}},
        {L"a\rb\rc\rd\re", 0, {0, 10, 100, 22}, 13, {}},
        {L"a\rb\rc\rd\re", 0, {0, 10, 100, 23}, 26, {}},
        {L"a\rb\rc\rd\re", 0, {0, 10, 100, 36}, 39, {}},
        {L"a\rb\rc\rd\re", DT_NOCLIP, {0, 10, 100, 12}, 65, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << std::hex << c.format << std::dec << " width "
                                          << c.rect.right - c.rect.left << " text length " << wcslen(c.text));
        // DrawTextW may write to the rectangle, so each case works on a copy and the table keeps
        // the values to compare with.
        RECT rect = c.rect;
        s.Fill(kSentinel);
        EXPECT_EQ(DrawTextW(s.dc(), c.text, -1, &rect, c.format), c.result);
        if (c.format & DT_CALCRECT) {
            EXPECT_EQ(s.Ink().right, 0) << "measuring drew";
        }
        // A call that draws must leave the rectangle as given, so c.rect is the expectation when
        // DT_CALCRECT is absent.
        const RECT expected = (c.format & DT_CALCRECT) ? c.measured : c.rect;
        EXPECT_EQ(rect.left, expected.left);
        EXPECT_EQ(rect.top, expected.top);
        EXPECT_EQ(rect.right, expected.right);
        EXPECT_EQ(rect.bottom, expected.bottom);
    }

    // With DT_TABSTOP the second byte of the format is the tab size in characters (so DT_CALCRECT,
    // which lies in it, cannot be asked for).
    SetBkMode(s.dc(), OPAQUE);
    s.Fill(kSentinel);
    s.Draw(L"A\tB", RECT{0, 0, 100, 40}, DT_SINGLELINE | DT_EXPANDTABS | DT_TABSTOP | (2 << 8));
    EXPECT_EQ(s.Ink().right, 20);  // A, a stop at 2 x 6 pixels, B
}

TEST(SoftgdiText, GlyphsAreGreyLevelsBlendedInTheTextColourWithAlphaZero) {
    Surface s(60, 20);
    // The result is the height of the line and does not depend on the characters, so drawing a
    // word and drawing nothing must return the same value.
    EXPECT_EQ(s.Draw(L"Hello", RECT{0, 0, 60, 20}, DT_SINGLELINE), s.Draw(L"", RECT{0, 0, 60, 20}, DT_SINGLELINE));
    std::vector<uint32_t> greys;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint32_t p = s.At(x, y);
            if (p == kSentinel) continue;
            ASSERT_EQ(p >> 24, 0u);
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            ASSERT_TRUE(r == g && g == b) << std::hex << p;
            if (std::find(greys.begin(), greys.end(), r) == greys.end()) greys.push_back(r);
        }
    EXPECT_GE(greys.size(), 8u);  // antialiased, not two-level
    EXPECT_NE(std::find(greys.begin(), greys.end(), 0u), greys.end());

    // In colour: every channel moves from the background toward the text colour by the same coverage,
    // c = (f * a + d * (255 - a) + 127) / 255.
    Surface coloured(60, 20);
    coloured.Fill(0x00102030);
    SetTextColor(coloured.dc(), RGB(250, 130, 10));
    coloured.Draw(L"Hello", RECT{0, 0, 60, 20}, DT_SINGLELINE);
    int blended = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint32_t p = coloured.At(x, y);
            if (p == 0x00102030) continue;
            int a = 0;
            // The coverage is not known, so all 256 values are tried until one explains the three
            // channels together. For a = 128 red is (250 * 128 + 16 * 127 + 127) / 255 = 133,
            // green 81 and blue 29. If no value fits, a ends at 256 and the assertion below fails.
            // Comparing with the full pixel also demands alpha zero.
            for (; a <= 255; ++a) {
                const uint32_t r = (250 * a + 0x10 * (255 - a) + 127) / 255,
                               g = (130 * a + 0x20 * (255 - a) + 127) / 255,
                               b = (10 * a + 0x30 * (255 - a) + 127) / 255;
                if (((r << 16) | (g << 8) | b) == p) break;
            }
            ASSERT_LE(a, 255) << std::hex << p << " is no blend";
            ++blended;
        }
    EXPECT_GT(blended, 20);
}

TEST(SoftgdiText, OpaqueModePaintsTheTextCellAndRespectsEveryClip) {
    Surface s(110, 40);
    REQUIRE_DEJAVU(s.dc());
    SetBkMode(s.dc(), OPAQUE);
    SetBkColor(s.dc(), RGB(255, 255, 0));
    // Hello is 28 pixels wide and 13 high, so centring puts the cell at (100 - 28) / 2 = 36 up to
    // 64, and vertically at 14 up to 27.
    s.Draw(L"Hello", RECT{0, 0, 100, 40}, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    EXPECT_EQ(s.Ink().left, 36);
    EXPECT_EQ(s.Ink().top, 14);
    EXPECT_EQ(s.Ink().right, 64);
    EXPECT_EQ(s.Ink().bottom, 27);
    for (int y = 14; y < 27; ++y)
        for (int x = 36; x < 64; ++x) ASSERT_EQ(s.At(x, y) >> 24, 0u);

    // The clip region and the rectangle both bound every pixel; DT_NOCLIP drops only the rectangle.
    s.Fill(kSentinel);
    HRGN region = CreateRectRgn(12, 0, 30, 40);
    SelectClipRgn(s.dc(), region);
    // SelectClipRgn gives the DC a copy of the region, so the handle can be deleted at once
    // without losing the clip.
    DeleteObject(region);
    // The visible part is the intersection: left is the larger of 10 and 12, right the smaller of
    // 25 and 30, and bottom is 5 + 13 = 18. With DT_NOCLIP below, the right side moves to the
    // region's 30.
    s.Draw(L"Hello world", RECT{10, 5, 25, 40}, DT_SINGLELINE);
    EXPECT_EQ(s.Ink().left, 12);
    EXPECT_EQ(s.Ink().right, 25);
    EXPECT_EQ(s.Ink().bottom, 18);
    s.Fill(kSentinel);
    s.Draw(L"Hello world", RECT{10, 5, 25, 40}, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(s.Ink().left, 12);
    EXPECT_EQ(s.Ink().right, 30);
    SelectClipRgn(s.dc(), nullptr);
    s.Fill(kSentinel);
    s.Draw(L"Hello world", RECT{10, 5, 25, 40}, DT_SINGLELINE | DT_NOCLIP);
    // Without a region and with DT_NOCLIP nothing cuts the text, so it spans its full advance of
    // 63 pixels from x = 10.
    EXPECT_EQ(s.Ink().right, 10 + 63);
    s.Fill(kSentinel);
    s.Draw(L"", RECT{10, 5, 25, 40}, DT_SINGLELINE);
    EXPECT_EQ(s.Ink().right, 0);
}

TEST(SoftgdiText, PrefixesUnderlineTheLastMarkedLetterOnly) {
    // The same label is drawn in several ways so that the results can be checked against each
    // other: DT_HIDEPREFIX must equal the text without its ampersand, DT_PREFIXONLY must give the
    // underline alone, and the normal drawing must be the plain text with that underline on top.
    Surface marked(60, 16), plain(60, 16), hidden(60, 16), only(60, 16), two(60, 16);
    REQUIRE_DEJAVU(marked.dc());
    marked.Draw(L"&File", RECT{0, 0, 60, 16}, DT_SINGLELINE);
    plain.Draw(L"File", RECT{0, 0, 60, 16}, DT_SINGLELINE);
    hidden.Draw(L"&File", RECT{0, 0, 60, 16}, DT_SINGLELINE | DT_HIDEPREFIX);
    only.Draw(L"&File", RECT{0, 0, 60, 16}, DT_SINGLELINE | DT_PREFIXONLY);
    EXPECT_EQ(hidden.Bytes(), plain.Bytes());
    // The underline: row 11 (one below the baseline), under the F's advance but its last pixel.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool underline = y == 11 && x < 5;
            EXPECT_EQ(only.At(x, y), underline ? 0u : kSentinel) << x << "," << y;
            EXPECT_EQ(marked.At(x, y), underline ? 0u : plain.At(x, y)) << x << "," << y;
        }
    two.Draw(L"&A&B", RECT{0, 0, 60, 16}, DT_SINGLELINE | DT_PREFIXONLY);
    EXPECT_EQ(two.Ink().left, 8);  // under B only; A is 8 pixels wide
    // B starts at 8 and is 8 pixels wide; the underline leaves out the last pixel of the advance,
    // so it ends at 15.
    EXPECT_EQ(two.Ink().right, 15);
    // A lone ampersand at the end is drawn.
    Surface lone(60, 16), literal(60, 16);
    lone.Draw(L"A&", RECT{0, 0, 60, 16}, DT_SINGLELINE);
    literal.Draw(L"A&", RECT{0, 0, 60, 16}, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(lone.Bytes(), literal.Bytes());
}

TEST(SoftgdiText, EllipsesReplaceWhatDoesNotFitOnTheLastLine) {
    Surface cut(80, 40), written(80, 40);
    REQUIRE_DEJAVU(cut.dc());
    cut.Draw(L"Hello world again and more", RECT{0, 0, 60, 40}, DT_SINGLELINE | DT_END_ELLIPSIS);
    // The cut falls between characters and not at a word boundary: as much of the text is kept as
    // fits in 60 pixels together with the dots.
    written.Draw(L"Hello wo...", RECT{0, 0, 60, 40}, DT_SINGLELINE);
    EXPECT_EQ(cut.Bytes(), written.Bytes());
    // Earlier lines are only clipped; the last one is shortened.
    std::wstring kept = L"and more lines here too";
    SIZE size{};
    // Works out the expected cut independently of DrawTextW: characters are dropped from the end
    // until the rest plus three dots measures at most 60 pixels. The + 3 in the count stands for
    // the dots.
    while (GetTextExtentPoint32W(cut.dc(), (kept + L"...").c_str(), static_cast<int>(kept.size()) + 3, &size) &&
           size.cx > 60)
        kept.pop_back();
    Surface lines(80, 40), expected(80, 40);
    lines.Draw(L"Hello world again and more\nand more lines here too", RECT{0, 0, 60, 40}, DT_END_ELLIPSIS);
    expected.Draw((L"Hello world again and more\n" + kept + L"...").c_str(), RECT{0, 0, 60, 40}, 0);
    EXPECT_EQ(lines.Bytes(), expected.Bytes());
    // A rectangle too narrow even for the dots still draws them, clipped.
    Surface tiny(80, 40), dots(80, 40);
    tiny.Draw(L"Hello", RECT{0, 0, 5, 20}, DT_SINGLELINE | DT_END_ELLIPSIS);
    dots.Draw(L"...", RECT{0, 0, 5, 20}, DT_SINGLELINE);
    EXPECT_EQ(tiny.Bytes(), dots.Bytes());
}

TEST(SoftgdiText, WithoutAnyFaceTextCallsFailCleanly) {
    SystemFontsOnExit restore;
    Surface s(60, 20);
    // Made while the system fonts are still in use, this handle shows that an existing font also
    // loses its face when the configuration changes, and gets it back later.
    HFONT created = Font(-11);
    // Counted after the surface and the first font exist, so the comparison after the loop covers
    // just what the rounds create and delete.
    const int live = softgdi_live_objects_total();
    const std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    // A font directory holding only a file that is no font.
    const std::string garbage = dir + "/broken.ttf";
    if (FILE* f = fopen(garbage.c_str(), "wb")) {
        fputs("this is not a font file at all", f);
        fclose(f);
    }
    for (const std::string& config : {std::string(), WriteConfig(dir, dir)}) {
        SCOPED_TRACE(config.empty() ? "empty configuration" : "only a broken file");
        softgdi_text_use_font_config(config.c_str());
        HFONT font = Font(-11);
        ASSERT_NE(font, nullptr);  // a font can still be made; it just never realises
        const HGDIOBJ fonts[] = {font, created, GetStockObject(DEFAULT_GUI_FONT)};
        for (HGDIOBJ f : fonts) {
            SelectObject(s.dc(), f);
            SetBkMode(s.dc(), OPAQUE);
            TEXTMETRICW tm{};
            EXPECT_FALSE(GetTextMetricsW(s.dc(), &tm));
            // The sevens are there to show that a failed measurement leaves the caller's structure
            // alone.
            SIZE size{7, 7};
            EXPECT_FALSE(GetTextExtentPoint32W(s.dc(), L"Hello", 5, &size));
            EXPECT_EQ(size.cx, 7);
            EXPECT_EQ(GetTextFaceW(s.dc(), 0, nullptr), 0);
            RECT rect{0, 0, 60, 20};
            EXPECT_EQ(DrawTextW(s.dc(), L"Hello", -1, &rect, DT_SINGLELINE), 0);
            EXPECT_EQ(DrawTextW(s.dc(), L"Hello", -1, &rect, DT_CALCRECT), 0);
            EXPECT_EQ(rect.right, 60);
            EXPECT_EQ(rect.bottom, 20);
            EXPECT_EQ(s.Ink().right, 0) << "something was drawn";
        }
        // The loop ends with the stock font selected, but selecting it here keeps the delete
        // correct whatever the order of the array.
        SelectObject(s.dc(), GetStockObject(DEFAULT_GUI_FONT));
        DeleteObject(font);
    }
    EXPECT_EQ(softgdi_live_objects_total(), live);

    // Back on the system's fonts, the same handles work again.
    softgdi_text_use_font_config(nullptr);
    SelectObject(s.dc(), created);
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(s.dc(), &tm));
    EXPECT_GT(s.Draw(L"Hello", RECT{0, 0, 60, 20}, DT_SINGLELINE), 0);
    EXPECT_NE(s.Ink().right, 0);
    SelectObject(s.dc(), GetStockObject(DEFAULT_GUI_FONT));
    DeleteObject(created);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST(SoftgdiText, AnyAvailableFaceStandsInForAMissingOne) {
    const char* serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    if (access(serif, R_OK) != 0) GTEST_SKIP() << "no DejaVu Serif to stand in";
    SystemFontsOnExit restore;
    const std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    // A link in an otherwise empty directory makes this the one face that the configuration can
    // offer, without copying the font.
    ASSERT_EQ(symlink(serif, (dir + "/only.ttf").c_str()), 0);
    softgdi_text_use_font_config(WriteConfig(dir, dir).c_str());
    Surface s(60, 20);  // the default GUI font asks for a sans-serif face; the serif one is all there is
    EXPECT_EQ(FaceOf(s.dc()), L"DejaVu Serif");
    EXPECT_GT(s.Draw(L"Hello", RECT{0, 0, 60, 20}, DT_SINGLELINE), 0);
    EXPECT_NE(s.Ink().right, 0);
    softgdi_text_use_font_config(nullptr);
    // The surface has kept its font selected throughout, so the new name shows that a switch of
    // configuration reaches fonts already in use.
    EXPECT_NE(FaceOf(s.dc()), L"DejaVu Serif");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST(SoftgdiText, SurrogatePairsAreOneCharacter) {
    Surface s(8, 8);
    // wchar_t has 32 bits here, so one character can arrive as two UTF-16 halves or as a single
    // value. The halves decode as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, the value in the
    // second array.
    const wchar_t pair[] = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), 0};
    const wchar_t single[] = {static_cast<wchar_t>(0x1F600), 0};
    SIZE a{}, b{};
    EXPECT_TRUE(GetTextExtentPoint32W(s.dc(), pair, 2, &a));
    EXPECT_TRUE(GetTextExtentPoint32W(s.dc(), single, 1, &b));
    EXPECT_EQ(a.cx, b.cx);
    Surface one(40, 16), other(40, 16);
    one.Draw(pair, RECT{0, 0, 40, 16}, DT_SINGLELINE);
    other.Draw(single, RECT{0, 0, 40, 16}, DT_SINGLELINE);
    EXPECT_EQ(one.Bytes(), other.Bytes());
    // Lone halves and values beyond Unicode are drawn as missing glyphs, not trusted.
    const wchar_t odd[] = {static_cast<wchar_t>(0xDC00),
                           static_cast<wchar_t>(0xD800),
                           static_cast<wchar_t>(0x7FFFFFFF),
                           static_cast<wchar_t>(-1),
                           L'a',
                           0};
    EXPECT_TRUE(GetTextExtentPoint32W(s.dc(), odd, 5, &a));
    EXPECT_EQ(one.Draw(odd, RECT{0, 0, 40, 16}, DT_SINGLELINE), one.Draw(L"", RECT{0, 0, 40, 16}, DT_SINGLELINE));
}

TEST(SoftgdiText, HostileInputNeverWritesOutsideTheSurface) {
    // The extremes make plain int arithmetic overflow, for instance a width of INT_MAX - INT_MIN.
    // Other entries are inverted, empty or far outside the 40 x 20 surface.
    const RECT rects[] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                          {INT_MAX - 5, 0, INT_MAX, 10},
                          {-5, -5, INT_MIN, INT_MIN},
                          {INT_MIN, 0, INT_MIN + 3, 5},
                          {30, 30, -30, -30},
                          {0, 0, 0, 0}};
    const UINT formats[] = {0,
                            DT_SINGLELINE | DT_CENTER | DT_VCENTER,
                            DT_SINGLELINE | DT_RIGHT | DT_BOTTOM,
                            DT_WORDBREAK | DT_CENTER,
                            DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOCLIP,
                            DT_CALCRECT | DT_WORDBREAK,
                            DT_EXPANDTABS | DT_NOCLIP | DT_RIGHT};
    std::wstring longText;
    for (int i = 0; i < 6000; ++i)
        longText += (i % 7 == 0) ? L' ' : (i % 97 == 0) ? L'\t' : (i % 331 == 0) ? L'\n' : L'x';
    Surface s(40, 20);
    for (int height : {INT_MIN, -100000, -1, 0, 1, 100000, INT_MAX}) {
        HFONT font = Font(height);
        SelectObject(s.dc(), font);
        SetBkMode(s.dc(), OPAQUE);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(s.dc(), &tm)) << height;
        EXPECT_GT(tm.tmHeight, 0);
        // Huge heights have to be limited and not refused: the metrics call succeeds even for
        // INT_MIN and INT_MAX, with a cell of at most 2048 pixels.
        EXPECT_LE(tm.tmHeight, 2048);
        for (const RECT& r : rects)
            for (UINT format : formats) {
                RECT rect = r;
                DrawTextW(s.dc(), L"Hello world\tand &more\r\ntext", -1, &rect, format);
                // One of the formats measures and may have changed the rectangle, so it is set
                // again before the second call.
                rect = r;
                DrawTextW(s.dc(), longText.c_str(), static_cast<int>(longText.size()), &rect, format);
            }
        SelectObject(s.dc(), GetStockObject(DEFAULT_GUI_FONT));
        DeleteObject(font);
    }
    // Bad handles and pointers.
    RECT rect{0, 0, 10, 10};
    EXPECT_EQ(DrawTextW(nullptr, L"a", -1, &rect, 0), 0);
    EXPECT_EQ(DrawTextW(s.dc(), L"a", -1, nullptr, 0), 0);
    EXPECT_EQ(DrawTextW(s.dc(), nullptr, -1, &rect, 0), 0);
    // A valid handle of the wrong kind must be turned down like a null one.
    EXPECT_EQ(DrawTextW(reinterpret_cast<HDC>(GetStockObject(DEFAULT_GUI_FONT)), L"a", -1, &rect, 0), 0);
    EXPECT_FALSE(GetTextMetricsW(nullptr, nullptr));
    // A deleted font left selected: the DC falls back to the system font.
    HFONT doomed = Font(-30);
    SelectObject(s.dc(), doomed);
    DeleteObject(doomed);
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(s.dc(), &tm));
    // The deleted font was created with normal weight, so a bold result can only come from the
    // fallback.
    EXPECT_EQ(tm.tmWeight, FW_BOLD);  // the system font
    EXPECT_GT(s.Draw(L"Hello", RECT{0, 0, 40, 20}, 0), 0);
}

TEST(SoftgdiText, OtherSurfacesAreMeasuredButNotDrawnOn) {
    Surface deep(40, 16, 24);
    const auto before = deep.Bytes();
    // Layout still works at 24 bits, with the same line height for a word and for nothing, while
    // the bytes compared below must not change.
    EXPECT_EQ(deep.Draw(L"Hello", RECT{0, 0, 40, 16}, DT_SINGLELINE),
              deep.Draw(L"", RECT{0, 0, 40, 16}, DT_SINGLELINE));
    EXPECT_EQ(deep.Bytes(), before);
    HDC fresh = CreateCompatibleDC(nullptr);  // its 1x1 monochrome bitmap
    HDC screen = GetDC(nullptr);
    for (HDC dc : {fresh, screen}) {
        RECT rect{0, 0, 100, 40};
        // Centring in a height of 40 adds an offset to the line height, so a result above 13 shows
        // that the layout was really carried out on these DCs.
        EXPECT_GT(DrawTextW(dc, L"Hello", -1, &rect, DT_SINGLELINE | DT_VCENTER), 13);
    }
    DeleteDC(fresh);
    // A DC from GetDC is released, while one from CreateCompatibleDC is deleted; the two must not
    // be swapped.
    ReleaseDC(nullptr, screen);
}

// Each drawer paints a label as the library does (font, clip region and colour set and put back around
// DrawTextW) while another thread makes and deletes objects all the time, so the handle table grows, reuses
// slots and frees objects under the drawers' calls; every label must come out as drawn alone.
TEST(SoftgdiText, DrawingCallsServeManyThreadsWhileHandlesComeAndGo) {
    HFONT font = Font(-13);
    // All the threads share this one font, captured as a handle, but each passes its own surface.
    // Whatever is selected or set is put back before returning, and the clip is removed from the
    // DC before its region is deleted, so repeated calls start from the same state.
    auto paint = [font](Surface& s) {
        s.Fill(kSentinel);
        HGDIOBJ previous = SelectObject(s.dc(), font);
        HRGN clip = CreateRectRgn(3, 2, 120, 22);
        SelectClipRgn(s.dc(), clip);
        const COLORREF before = SetTextColor(s.dc(), RGB(200, 30, 90));
        s.Draw(L"Threads and handles 0123456789", RECT{0, 0, 160, 24}, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SetTextColor(s.dc(), before);
        SelectClipRgn(s.dc(), nullptr);
        DeleteObject(clip);
        SelectObject(s.dc(), previous);
    };
    // The reference is drawn before any other thread starts, so it shows the label without
    // interference.
    std::vector<uint8_t> reference;
    {
        Surface s(160, 24);
        paint(s);
        reference = s.Bytes();
        EXPECT_NE(s.Ink().right, 0) << "the label drew nothing";
    }
    std::atomic<bool> stop{false};
    // The threads only count differences, and the main thread checks the total once after they
    // have joined.
    std::atomic<int> mismatches{0};
    std::thread churn([&] {
        std::vector<HGDIOBJ> made;
        while (!stop) {
            // Each round makes 100 brushes, 100 regions and 100 memory DCs and then deletes them,
            // so handle slots are taken and freed in bulk while the drawers look up theirs.
            for (int i = 0; i < 300; ++i)
                made.push_back(i % 3 == 0   ? static_cast<HGDIOBJ>(CreateSolidBrush(static_cast<COLORREF>(i)))
                               : i % 3 == 1 ? static_cast<HGDIOBJ>(CreateRectRgn(0, 0, i, i))
                                            : static_cast<HGDIOBJ>(CreateCompatibleDC(nullptr)));
            // The type is asked from the handle itself because memory DCs need DeleteDC and the
            // other two kinds DeleteObject.
            for (HGDIOBJ o : made)
                if (GetObjectType(o) == OBJ_MEMDC) DeleteDC(static_cast<HDC>(o));
                else DeleteObject(o);
            made.clear();
        }
    });
    std::vector<std::thread> drawers;
    for (int t = 0; t < 4; ++t)
        drawers.emplace_back([&] {
            Surface s(160, 24);
            for (int i = 0; i < 200; ++i) {
                paint(s);
                if (s.Bytes() != reference) ++mismatches;
            }
        });
    // The drawers are joined before stop is set, so the churn goes on for as long as anything is
    // drawn; setting it is what lets the last join return.
    for (auto& d : drawers) d.join();
    stop = true;
    churn.join();
    EXPECT_EQ(mismatches.load(), 0);
    DeleteObject(font);
}

TEST(SoftgdiText, TheGlyphCacheServesManyThreadsWhileBeingFlushed) {
    HFONT font = Font(-13);
    const wchar_t* label = L"Cached label 0123456789 &Wxyz";
    std::vector<uint8_t> reference;
    {
        Surface s(200, 24);
        SelectObject(s.dc(), font);
        s.Draw(label, RECT{0, 0, 200, 24}, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        reference = s.Bytes();
        // The first drawing filled the cache. After the flush the same label has to be rasterised
        // anew, and equal bytes show that cached and fresh glyphs agree, which the threads below
        // depend on.
        softgdi_text_flush_glyph_cache();
        s.Fill(kSentinel);
        s.Draw(label, RECT{0, 0, 200, 24}, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        EXPECT_EQ(s.Bytes(), reference) << "rasterised again, the glyphs differ";
        SelectObject(s.dc(), GetStockObject(DEFAULT_GUI_FONT));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::thread flusher([&] {
        while (!stop) {
            // The flusher empties the cache in a tight loop, so glyphs can vanish between or
            // during the drawers' calls; a glyph in use has to stay valid until its drawing is
            // done.
            softgdi_text_flush_glyph_cache();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> drawers;
    for (int t = 0; t < 6; ++t)
        drawers.emplace_back([&] {
            Surface s(200, 24);
            SelectObject(s.dc(), font);
            for (int i = 0; i < 150; ++i) {
                s.Fill(kSentinel);
                s.Draw(label, RECT{0, 0, 200, 24}, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
                if (s.Bytes() != reference) ++mismatches;
            }
            // The shared font leaves this thread's DC here, so none holds it when it is deleted
            // after the joins.
            SelectObject(s.dc(), GetStockObject(DEFAULT_GUI_FONT));
        });
    for (auto& d : drawers) d.join();
    stop = true;
    flusher.join();
    EXPECT_EQ(mismatches.load(), 0);
    DeleteObject(font);
}
