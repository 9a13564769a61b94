// Text with coverage on transparent, translucent and opaque targets. Glyph shapes differ between the builds,
// so the tests compare against the graphics services' own antialiased drawing of the same text (the coverage
// the operation must use) and check the compositing rule pixel by pixel, never a glyph's shape.
#include "support/Bitmaps.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using DibNS::CDibAlpha;
using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;
using dibtest::Filled;
using dibtest::PixelAt;

namespace {

class Font {
public:
    Font(int height, DWORD quality)
        : m_font(CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, quality, 0, L"DejaVu Sans")) {}
    ~Font() { DeleteObject(m_font); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    HFONT Get() const { return m_font; }

private:
    HFONT m_font;
};

constexpr int kW = 140, kH = 48;

// The coverage the graphics services give the text: drawn white on black with an antialiased font.
CDibBitmap Coverage(const wchar_t* text, const RECT& rect, UINT format, int height, const RECT* clip = nullptr) {
    Font aa(height, ANTIALIASED_QUALITY);
    CDibBitmap cover = Filled(kW, kH, 0);
    if (clip) CDibDrawAction::DrawTextExW(&cover, text, clip, format, &rect, aa.Get(), RGB(255, 255, 255));
    else CDibDrawAction::DrawTextExW(&cover, text, &rect, format, aa.Get(), RGB(255, 255, 255));
    GdiFlush();
    return cover;
}

unsigned CoverAt(const CDibBitmap& cover, int x, int y) {
    const uint32_t p = PixelAt(cover, x, y);
    unsigned m = p & 0xFF;
    if (((p >> 8) & 0xFF) > m) m = (p >> 8) & 0xFF;
    if (((p >> 16) & 0xFF) > m) m = (p >> 16) & 0xFF;
    return m;
}

// The documented rule: weight w = (a * m + 127) / 255, then Over.
uint32_t Expected(uint32_t argb, unsigned m, uint32_t d) {
    const unsigned sa = ((argb >> 24) * m + 127) / 255, da = d >> 24;
    const unsigned db = (da * (255 - sa) + 127) / 255, out = sa + db;
    if (out == 0) return d;
    uint32_t pixel = out << 24;
    for (int shift = 0; shift < 24; shift += 8)
        pixel |= ((((argb >> shift) & 0xFF) * sa + ((d >> shift) & 0xFF) * db + out / 2) / out) << shift;
    return pixel;
}

struct Layout {
    const wchar_t* text;
    RECT rect;
    UINT format;
};

const Layout kLayouts[] = {
    {L"Translucent label", {4, 4, 136, 44}, DT_LEFT | DT_TOP | DT_SINGLELINE},
    {L"Centred", {0, 0, kW, kH}, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
    {L"A label that is far too long to fit", {-15, 10, 100, 40}, DT_END_ELLIPSIS | DT_SINGLELINE},
    {L"Wrapped words over lines", {2, -6, 90, 60}, DT_WORDBREAK},
    {L"&File\tOpen", {3, 20, 200, 70}, DT_EXPANDTABS},
};

}  // namespace

// On a transparent target with an opaque colour, every pixel's alpha is exactly the services' coverage and
// its colour the text colour; the rest is untouched. A translucent colour scales the alpha. This is the
// layout check too: the coverage comes from DrawTextExW's own drawing of the same text and flags.
TEST(AlphaText, OnATransparentTargetAlphaIsTheCoverage) {
    for (const Layout& l : kLayouts) {
        const CDibBitmap cover = Coverage(l.text, l.rect, l.format, -14);
        Font font(-14, DEFAULT_QUALITY);
        for (uint32_t argb : {0xFF1E3CC8u, 0x80FFFFFFu}) {
            CDibBitmap target = Filled(kW, kH, 0x00000000);
            ASSERT_TRUE(CDibAlpha::DrawTextOver(&target, l.text, &l.rect, l.format, font.Get(), argb));
            int inked = 0, full = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const unsigned m = CoverAt(cover, x, y);
                    const uint32_t want = m ? Expected(argb, m, 0) : 0;
                    ASSERT_EQ(PixelAt(target, x, y), want)
                        << "\"" << std::string(l.text, l.text + 4) << "\" at " << x << "," << y << " coverage " << m;
                    inked += m != 0;
                    full += m == 255;
                }
            EXPECT_GT(inked, 30);
            EXPECT_GT(full, 0) << "no pixel wholly covered";
        }
    }
}

TEST(AlphaText, OnTranslucentAndOpaqueTargetsTheRuleHoldsPixelByPixel) {
    const Layout& l = kLayouts[0];
    const CDibBitmap cover = Coverage(l.text, l.rect, l.format, -16);
    Font font(-16, DEFAULT_QUALITY);
    for (uint32_t ground : {0x80336699u, 0xFF808080u, 0x01FFFFFFu})
        for (uint32_t argb : {0xFF1E3CC8u, 0x60FFFFFFu, 0xC0000000u}) {
            CDibBitmap target = Filled(kW, kH, ground);
            ASSERT_TRUE(CDibAlpha::DrawTextOver(&target, l.text, &l.rect, l.format, font.Get(), argb));
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const uint32_t got = PixelAt(target, x, y);
                    ASSERT_EQ(got, Expected(argb, CoverAt(cover, x, y), ground)) << x << "," << y;
                    if (ground >> 24 == 255) {
                        ASSERT_EQ(got >> 24, 255u) << "an opaque target stays opaque";
                    }
                    ASSERT_GE(got >> 24, ground >> 24) << "text never makes a pixel more transparent";
                }
        }
}

TEST(AlphaText, ClipRectangleAndMeasuring) {
    const Layout& l = kLayouts[0];
    const RECT clip{0, 0, 40, kH};
    const CDibBitmap cover = Coverage(l.text, l.rect, l.format, -14, &clip);
    Font font(-14, DEFAULT_QUALITY);
    CDibBitmap target = Filled(kW, kH, 0);
    ASSERT_TRUE(CDibAlpha::DrawTextOver(&target, l.text, &clip, l.format, &l.rect, font.Get(), 0xFF000000u));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const unsigned m = x < 40 ? CoverAt(cover, x, y) : 0;
            ASSERT_EQ(PixelAt(target, x, y), m ? m << 24 : 0u) << x << "," << y;
        }
    // DT_CALCRECT measures only.
    CDibBitmap untouched = Filled(kW, kH, 0x12345678);
    RECT rect = l.rect;
    EXPECT_TRUE(CDibAlpha::DrawTextOver(&untouched, l.text, &rect, l.format | DT_CALCRECT, font.Get(), 0xFF000000u));
    EXPECT_EQ(dibtest::Painted(untouched, 0x12345678), dibtest::Painted(Filled(kW, kH, 0x12345678), 0x12345678));
    EXPECT_EQ(rect.right, l.rect.right);
}

TEST(AlphaText, FailuresRecordAReason) {
    CDibBitmap target = Filled(8, 8, 0), empty;
    const RECT r{0, 0, 8, 8};
    struct Case {
        CDibBitmap* target;
        const wchar_t* text;
        const RECT* rect;
    };
    const Case cases[] = {{nullptr, L"x", &r}, {&empty, L"x", &r}, {&target, nullptr, &r}, {&target, L"x", nullptr}};
    for (const Case& c : cases) {
        DibNS::ClearLastDibError();
        EXPECT_FALSE(CDibAlpha::DrawTextOver(c.target, c.text, c.rect, 0, nullptr, 0xFF000000u));
        EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::InvalidArgument);
    }
    DibNS::ClearLastDibError();
    EXPECT_FALSE(CDibAlpha::DrawTextOver(&target, L"x", nullptr, 0, &r, nullptr, 0xFF000000u));
    EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::InvalidArgument);
    EXPECT_EQ(dibtest::Painted(target, 0), "........|........|........|........|........|........|........|........");
    // A null font draws in the default GUI font; an empty string draws nothing; both succeed.
    EXPECT_TRUE(CDibAlpha::DrawTextOver(&target, L"", &r, 0, nullptr, 0xFF000000u));
    EXPECT_TRUE(CDibAlpha::DrawTextOver(&target, L"Ag", &r, 0, nullptr, 0xFF000000u));
}

// The README's translucent label: a plate at alpha 160, a faint border, white text whose pixels are never
// less opaque than the plate and hold a blend of white and the plate's colour.
TEST(AlphaText, TheReadmeLabel) {
    CDibBitmap label;
    ASSERT_TRUE(label.Create(160, 28));
    const RECT all{0, 0, 160, 28};
    ASSERT_TRUE(CDibAlpha::FillOver(&label, &all, DibNS::DibArgb(160, 20, 24, 32)));
    ASSERT_TRUE(CDibAlpha::FrameOver(&label, &all, DibNS::DibArgb(64, 255, 255, 255)));
    Font font(-14, DEFAULT_QUALITY);
    ASSERT_TRUE(CDibAlpha::DrawTextOver(&label, L"Translucent label", &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                                        font.Get(), DibNS::DibArgb(255, 255, 255, 255)));
    EXPECT_EQ(PixelAt(label, 0, 0), Expected(0x40FFFFFFu, 255, 0xA0141820u)) << "the border over the plate";
    int ink = 0;
    for (int y = 1; y < 27; ++y)
        for (int x = 1; x < 159; ++x) {
            const uint32_t p = PixelAt(label, x, y);
            if (p == 0xA0141820u) continue;
            ++ink;
            EXPECT_GE(p >> 24, 160u);
            EXPECT_TRUE((p & 0xFF) >= 0x20 && ((p >> 8) & 0xFF) >= 0x18 && ((p >> 16) & 0xFF) >= 0x14);
        }
    EXPECT_GT(ink, 50);
}
