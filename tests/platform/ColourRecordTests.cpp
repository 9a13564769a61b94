// How every call that takes a COLORREF reads its high byte. Windows' record: Wine's gdi32 conformance
// test bitmap.c (test_BitBlt, test_StretchBlt, test_StretchDIBits: a brush made with 0x12345678
// patterns as 0x00785634) and brush.c (test_solidbrush: the brush reports its colour back). The
// palette forms are documented (PALETTEINDEX 0x01, PALETTERGB 0x02; a memory DC starts with the
// default palette). What a palette index past the palette's end gives is not in the record: black,
// as Wine gives.
#include "platform/PlatformSupport.h"

using namespace platformtest;

namespace {

struct ColourCase {
    COLORREF colour;
    uint32_t pixel;
};

// The default palette's entries, as pixels.
const uint32_t kPalette[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                               0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                               0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

std::vector<ColourCase> Cases() {
    std::vector<ColourCase> cases = {
        {0x00345678, 0x00785634}, {0x12345678, 0x00785634},  // the record
        {0x02345678, 0x00785634},                            // PALETTERGB on a surface of its own colours
        {0x20345678, 0x00785634}, {0x80345678, 0x00785634}, {0xFE345678, 0x00785634},
        {PALETTEINDEX(20), 0},    {0x01345678, 0},          {0xFF102030, 0},  // past the palette's end
    };
    for (WORD i = 0; i < 20; ++i) cases.push_back({PALETTEINDEX(i), kPalette[i]});
    return cases;
}

}  // namespace

TEST(ColourRecord, APatternBrushIgnoresTheHighByteInEveryRasterOperation) {
    Surface dst(1, 1), src(1, 1);
    HBRUSH brush = CreateSolidBrush(0x12345678);
    HGDIOBJ old = SelectObject(dst.dc(), brush);
    struct RopCase {
        DWORD rop;
        uint32_t result;
    };
    // Source 0xFEDCBA98 over destination 0x89ABCDEF with the brush's pattern 0x00785634.
    const RopCase cases[] = {{SRCCOPY, 0xFEDCBA98},     {SRCPAINT, 0xFFFFFFFF},  {SRCAND, 0x88888888},
                             {SRCINVERT, 0x77777777},   {SRCERASE, 0x76543210},  {NOTSRCCOPY, 0x01234567},
                             {NOTSRCERASE, 0x00000000}, {MERGECOPY, 0x00581210}, {MERGEPAINT, 0x89ABCDEF},
                             {PATCOPY, 0x00785634},     {PATPAINT, 0x89FBDFFF},  {PATINVERT, 0x89D39BDB},
                             {DSTINVERT, 0x76543210},   {BLACKNESS, 0x00000000}, {WHITENESS, 0xFFFFFFFF}};
    for (const RopCase& c : cases) {
        for (bool stretched : {false, true}) {
            src.Fill(0xFEDCBA98);
            dst.Fill(0x89ABCDEF);
            if (stretched) StretchBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, c.rop);
            else BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, c.rop);
            EXPECT_EQ(dst.Get(0, 0), c.result) << std::hex << c.rop << (stretched ? " stretched" : "");
        }
    }
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectW(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_SOLID));
    EXPECT_EQ(lb.lbColor, 0x12345678u);
    SelectObject(dst.dc(), old);
    DeleteObject(brush);
}

TEST(ColourRecord, BrushesAndBackgroundsReadTheHighByteAlike) {
    Surface s(2, 1);
    for (const ColourCase& c : Cases()) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        const RECT rect{0, 0, 2, 1};
        HBRUSH brush = CreateSolidBrush(c.colour);
        s.Fill(0xC0777777);
        EXPECT_TRUE(FillRect(s.dc(), &rect, brush));
        EXPECT_EQ(s.Get(0, 0), c.pixel) << "FillRect";
        s.Fill(0xC0777777);
        EXPECT_TRUE(FrameRect(s.dc(), &rect, brush));
        EXPECT_EQ(s.Get(1, 0), c.pixel) << "FrameRect";
        HGDIOBJ old = SelectObject(s.dc(), brush);
        s.Fill(0xC0777777);
        EXPECT_TRUE(PatBlt(s.dc(), 0, 0, 2, 1, PATCOPY));
        EXPECT_EQ(s.Get(1, 0), c.pixel) << "PatBlt";
        SelectObject(s.dc(), old);
        DeleteObject(brush);

        SetBkColor(s.dc(), c.colour);
        EXPECT_EQ(GetBkColor(s.dc()), c.colour);  // kept as given
        s.Fill(0xC0777777);
        EXPECT_TRUE(ExtTextOutW(s.dc(), 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr));
        EXPECT_EQ(s.Get(0, 0), c.pixel) << "ExtTextOutW";
        const COLORREF previous = SetTextColor(s.dc(), c.colour);
        EXPECT_EQ(GetTextColor(s.dc()), c.colour);
        SetTextColor(s.dc(), previous);
    }
}

TEST(ColourRecord, TextAndItsBackgroundReadTheHighByteAlike) {
    // The background box of opaque text takes the colour exactly; the glyphs of a text colour with a
    // high byte are those of the colour it stands for.
    Surface a(60, 20), b(60, 20);
    for (Surface* s : {&a, &b}) {
        s->Fill(0xC0777777);
        SelectObject(s->dc(), GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(s->dc(), OPAQUE);
    }
    SetTextColor(a.dc(), 0x12102030);
    SetBkColor(a.dc(), 0x12345678);
    SetTextColor(b.dc(), 0x00102030);
    SetBkColor(b.dc(), 0x00345678);
    RECT ra{0, 0, 60, 20}, rb = ra;
    EXPECT_NE(DrawTextW(a.dc(), L"Wm", -1, &ra, DT_SINGLELINE), 0);
    EXPECT_NE(DrawTextW(b.dc(), L"Wm", -1, &rb, DT_SINGLELINE), 0);
    EXPECT_EQ(a.Pixels(), b.Pixels());
    EXPECT_EQ(a.Get(0, 0), 0x00785634u);
}

TEST(ColourRecord, TheColourKeyReadsTheHighByteAsColoursDo) {
    Surface dst(2, 1), src(2, 1);
    struct KeyCase {
        COLORREF key;
        uint32_t left, right;  // 0 where the pixel is transparent (the destination kept)
    };
    const uint32_t kept = 0xC0777777;
    const KeyCase cases[] = {
        {0x00563412, kept, 0x00800000},       {0x12563412, kept, 0x00800000},
        {0x02563412, kept, 0x00800000},       {PALETTEINDEX(1), 0x00123456, kept},  // entry 1 is 0x800000
        {0x01563412, 0x00123456, 0x00800000},  // past the palette's end: black, which neither pixel is
    };
    for (const KeyCase& c : cases) {
        src.at(0, 0) = 0x00123456;
        src.at(1, 0) = 0x00800000;
        dst.Fill(kept);
        EXPECT_TRUE(TransparentBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, c.key));
        // Under Wine a transparent pixel's alpha is cleared too (a fault of Wine's, see gdi/ColourKeyAlphaTests).
        const uint32_t mask = kWindowsBuild ? 0x00FFFFFF : 0xFFFFFFFF;
        EXPECT_EQ(dst.Get(0, 0) & mask, c.left & mask) << std::hex << c.key;
        EXPECT_EQ(dst.Get(1, 0) & mask, c.right & mask) << std::hex << c.key;
    }
}

TEST(ColourRecord, TheLibrarysColourOperationsPassTheHighByteOn) {
    // A caller who passes a colour with a high byte (an ARGB value) gets its colour, as on Windows.
    DibNS::CDibBitmap bitmap = dibtest::Filled(4, 2, 0xC0777777);
    const RECT rect{0, 0, 4, 2};
    DibNS::CDibDrawAction::FillColor(&bitmap, &rect, 0x12345678);
    GdiFlush();
    EXPECT_EQ(dibtest::PixelAt(bitmap, 3, 1), 0x00785634u);
    DibNS::CDibDrawAction::FillColor(&bitmap, &rect, PALETTEINDEX(13));
    GdiFlush();
    EXPECT_EQ(dibtest::PixelAt(bitmap, 0, 0), 0x00FF0000u);
}
