// softgdi's glyph bitmaps: only glyphs that reach into the clip are rasterised, the cache stays within
// its budget during one call that draws many large glyphs, and clipped text is the same pixels as the
// unclipped text cut to the clip.
#include <softgdi/windows.h>

#include "DrawSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kSentinel = 0x80FFFFFF;
constexpr size_t kBudget = 4u << 20;  // what one realised font may keep

// A top-down surface of sentinel pixels that draws text without a background.
class Canvas : public drawtest::Surface {
public:
    Canvas(int width, int height) : Surface(width, height, true) {
        Fill(kSentinel);
        SetBkMode(dc(), TRANSPARENT);
    }
    int changed() const {
        int n = 0;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) n += at(x, y) != kSentinel;
        return n;
    }
};

class BigFont {
public:
    explicit BigFont(int pixels, HDC dc)
        : m_font(CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"DejaVu Sans")),
          m_dc(dc),
          m_previous(SelectObject(dc, m_font)) {}
    ~BigFont() {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_font);
    }
    BigFont(const BigFont&) = delete;
    BigFont& operator=(const BigFont&) = delete;

private:
    HFONT m_font;
    HDC m_dc;
    HGDIOBJ m_previous;
};

std::wstring DistinctCharacters(size_t count) {
    std::wstring text;
    for (wchar_t c = 0x21; text.size() < count; ++c) text += c;
    return text;
}

bool HaveFonts() {
    HDC dc = CreateCompatibleDC(nullptr);
    TEXTMETRICW tm{};
    const bool ok = GetTextMetricsW(dc, &tm) != 0;
    DeleteDC(dc);
    return ok;
}

}  // namespace

TEST(SoftgdiGlyphCache, GlyphsOutsideTheClipAreMeasuredButNotRasterised) {
    if (!HaveFonts()) GTEST_SKIP() << "no face can be loaded";
    Canvas canvas(64, 64);
    BigFont font(1024, canvas.dc());
    const std::wstring text = DistinctCharacters(2000);
    softgdi_text_flush_glyph_cache();
    // One line of 2000 glyphs of a 1024-pixel font: a few of them at most reach the 64 x 64 surface.
    RECT rect{-150, -500, 64, 64};
    const int height = DrawTextW(canvas.dc(), text.c_str(), -1, &rect, DT_SINGLELINE);
    EXPECT_GT(height, 0);
    EXPECT_GT(canvas.changed(), 0);
    EXPECT_LE(softgdi_text_glyph_cache_bytes(), kBudget);
    // Measuring rasterises nothing.
    softgdi_text_flush_glyph_cache();
    RECT measured{0, 0, 64, 64};
    EXPECT_GT(DrawTextW(canvas.dc(), text.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK), 0);
    EXPECT_EQ(softgdi_text_glyph_cache_bytes(), 0u);
}

TEST(SoftgdiGlyphCache, OneCallDrawingManyLargeGlyphsStaysWithinTheBudget) {
    if (!HaveFonts()) GTEST_SKIP() << "no face can be loaded";
    // 60 distinct glyphs of a 300-pixel font, every one of them on the surface: well over the budget
    // together, so the cache must let go of bitmaps while the call is still drawing.
    Canvas canvas(1200, 1500);
    BigFont font(300, canvas.dc());
    const std::wstring text = DistinctCharacters(60);
    softgdi_text_flush_glyph_cache();
    RECT rect{0, 0, 1200, 1500};
    EXPECT_GT(DrawTextW(canvas.dc(), text.c_str(), -1, &rect, DT_WORDBREAK | DT_NOCLIP), 0);
    EXPECT_GT(canvas.changed(), 0);
    EXPECT_LE(softgdi_text_glyph_cache_bytes(), kBudget);
}

// Glyphs cut by the clip, whole inside it, and just outside it: the clipped drawing is exactly the
// unclipped one inside the clip and the sentinel outside.
TEST(SoftgdiGlyphCache, ClippedTextIsTheUnclippedTextCutToTheClip) {
    if (!HaveFonts()) GTEST_SKIP() << "no face can be loaded";
    const std::wstring text = L"Wavy jQ|@ fig\u00C5 Hello";
    for (int pixels : {9, 17, 40}) {
        Canvas whole(240, 80);
        BigFont wholeFont(pixels, whole.dc());
        RECT all{2, 3, 240, 80};
        DrawTextW(whole.dc(), text.c_str(), -1, &all, DT_SINGLELINE);
        for (const RECT clip : {RECT{0, 0, 31, 80}, RECT{13, 0, 57, 80}, RECT{0, 9, 240, 17}, RECT{50, 5, 51, 60}}) {
            Canvas cut(240, 80);
            BigFont cutFont(pixels, cut.dc());
            softgdi_text_flush_glyph_cache();
            HRGN region = CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom);
            SelectClipRgn(cut.dc(), region);
            DeleteObject(region);
            RECT again{2, 3, 240, 80};
            DrawTextW(cut.dc(), text.c_str(), -1, &again, DT_SINGLELINE);
            SelectClipRgn(cut.dc(), nullptr);
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 240; ++x) {
                    const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    ASSERT_EQ(cut.at(x, y), inside ? whole.at(x, y) : kSentinel)
                        << pixels << " px, clip " << clip.left << "," << clip.top << " pixel " << x << "," << y;
                }
        }
    }
}
