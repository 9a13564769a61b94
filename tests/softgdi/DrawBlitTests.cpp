// softgdi's BitBlt, PatBlt, TransparentBlt and SetDIBitsToDevice: clipping on both surfaces, raster
// operations on all four bytes, the colour key, and the scan-line rules of device-independent pixels.
#include "DrawSupport.h"

#include <gtest/gtest.h>

using drawtest::Surface;

namespace {

constexpr uint32_t kSentinel = 0x5F0F0F0F;

// The destination pixels (x, y) -> source position written by a blit, "." for unchanged, row by row.
std::string Map(const Surface& dst) {
    std::string out;
    for (int y = 0; y < dst.height(); ++y) {
        if (y) out += " |";
        for (int x = 0; x < dst.width(); ++x) {
            const uint32_t p = dst.at(x, y);
            out += ' ';
            out += p == kSentinel ? std::string(".") : std::to_string(p & 0xF) + std::to_string((p >> 4) & 0xF);
        }
    }
    return out;
}

}  // namespace

TEST(SoftgdiBitBlt, ClipsToBothSurfacesAndLeavesPixelsWithoutSource) {
    struct Case {
        int x, y, w, h, sx, sy;
        const char* map;  // "xy" of the source pixel each destination pixel received
    };
    const Case cases[] = {
        {0, 0, 4, 4, 0, 0, " 00 10 20 30 | 01 11 21 31 | 02 12 22 32 | 03 13 23 33"},
        {-1, -2, 4, 4, 0, 0, " 12 22 32 . | 13 23 33 . | . . . . | . . . ."},
        {0, 0, 4, 4, -1, -2, " . . . . | . . . . | . 00 10 20 | . 01 11 21"},
        {1, 1, 3, 3, 2, 2, " . . . . | . 22 32 . | . 23 33 . | . . . ."},
        {2, 3, 4, 4, 0, 0, " . . . . | . . . . | . . . . | . . 00 10"},
        {0, 0, 2, 2, 10, 10, " . . . . | . . . . | . . . . | . . . ."},
        {10, 10, 2, 2, 0, 0, " . . . . | . . . . | . . . . | . . . ."},
        {0, 0, 0, 4, 0, 0, " . . . . | . . . . | . . . . | . . . ."},
        {3, 0, -2, 2, 0, 0, " . . . 00 | . . . 01 | . . . . | . . . ."},  // covers x 2..3, no mirror
    };
    // Both orientations of each surface: between two bottom-up ones the rows go in another order.
    for (const Case& c : cases)
        for (bool dstTopDown : {true, false})
            for (bool srcTopDown : {false, true}) {
                Surface src(4, 4, srcTopDown);
                src.Number(0xA0000000);
                Surface dst(4, 4, dstTopDown);
                dst.Fill(kSentinel);
                EXPECT_TRUE(BitBlt(dst.dc(), c.x, c.y, c.w, c.h, src.dc(), c.sx, c.sy, SRCCOPY));
                EXPECT_EQ(Map(dst), c.map) << c.x << "," << c.y << " " << c.w << "x" << c.h << " <- " << c.sx << ","
                                           << c.sy << (dstTopDown ? " onto top-down" : " onto bottom-up")
                                           << (srcTopDown ? " from top-down" : " from bottom-up");
            }
}

// Rows long enough for the vector copy, at target columns that put the rows' distance modulo 4096
// inside and outside the range where that copy takes over from memcpy, between surfaces of both
// orientations: every pixel lands where it should and nothing else changes.
TEST(SoftgdiBitBlt, LongRowsLandWhereTheyShouldAtEveryColumn) {
    constexpr int kW = 720, kH = 5;
    for (bool dstTopDown : {false, true})
        for (int x = 0; x <= 18; ++x) {
            Surface src(kW, kH);
            for (int y = 0; y < kH; ++y)
                for (int col = 0; col < kW; ++col) src.at(col, y) = 0x10000000u + static_cast<uint32_t>(y * kW + col);
            Surface dst(kW + 20, kH, dstTopDown);
            dst.Fill(kSentinel);
            EXPECT_TRUE(BitBlt(dst.dc(), x, 1, kW, kH - 2, src.dc(), 0, 2, SRCCOPY));
            for (int y = 0; y < kH; ++y)
                for (int col = 0; col < kW + 20; ++col) {
                    const bool drawn = y >= 1 && y < kH - 1 && col >= x && col < x + kW;
                    const uint32_t want = drawn ? src.at(col - x, y + 1) : kSentinel;
                    ASSERT_EQ(dst.at(col, y), want)
                        << "x " << x << " pixel " << col << "," << y << (dstTopDown ? " top-down" : " bottom-up");
                }
        }
}

TEST(SoftgdiBitBlt, HonoursTheClipRegion) {
    Surface src(6, 6);
    src.Number();
    Surface dst(6, 6);
    dst.Fill(kSentinel);
    HRGN region = CreateRectRgn(1, 2, 4, 3);
    ASSERT_EQ(SelectClipRgn(dst.dc(), region), SIMPLEREGION);
    DeleteObject(region);  // the DC keeps its own copy
    RECT box{};
    EXPECT_EQ(GetClipBox(dst.dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.bottom, 3);
    BitBlt(dst.dc(), 0, 0, 6, 6, src.dc(), 0, 0, SRCCOPY);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(dst.at(x, y), x >= 1 && x < 4 && y == 2 ? src.at(x, y) : kSentinel) << x << "," << y;
    EXPECT_EQ(SelectClipRgn(dst.dc(), nullptr), SIMPLEREGION);
    BitBlt(dst.dc(), 0, 0, 6, 6, src.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(dst.at(5, 5), src.at(5, 5));
}

TEST(SoftgdiBitBlt, RasterOperationsActOnAllFourBytes) {
    struct Case {
        DWORD rop;
        uint32_t result;
    };
    const Case cases[] = {
        {SRCCOPY, 0x80112233},    {SRCINVERT, 0xDF557755}, {SRCAND, 0x00000022},    {SRCPAINT, 0xDF557777},
        {NOTSRCCOPY, 0x7FEEDDCC}, {DSTINVERT, 0xA0BBAA99}, {BLACKNESS, 0x00000000}, {WHITENESS, 0xFFFFFFFF},
        {PATCOPY, 0x00FFFFFF},    {PATINVERT, 0x5FBBAA99},  // the DC's default brush is white, alpha 0
    };
    for (const Case& c : cases) {
        Surface src(1, 1);
        src.at(0, 0) = 0x80112233;
        Surface dst(1, 1);
        dst.at(0, 0) = 0x5F445566;
        EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, c.rop));
        EXPECT_EQ(dst.at(0, 0), c.result) << std::hex << c.rop;
    }
    Surface dst(2, 1);
    dst.Fill(0x280A141E);
    EXPECT_TRUE(PatBlt(dst.dc(), 0, 0, 2, 1, PATINVERT));
    EXPECT_EQ(dst.at(1, 0), 0x28F5EBE1u);
    EXPECT_FALSE(PatBlt(dst.dc(), 0, 0, 2, 1, SRCCOPY));  // PatBlt has no source
}

TEST(SoftgdiBitBlt, OverlappingCopiesWithinOneSurfaceReadTheOriginal) {
    for (int shift : {-2, -1, 1, 2}) {
        Surface s(6, 6);
        s.Number();
        Surface expected(6, 6);
        expected.Number();
        BitBlt(s.dc(), shift, shift, 6, 6, s.dc(), 0, 0, SRCCOPY);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const int fx = x - shift, fy = y - shift;
                const bool copied = fx >= 0 && fx < 6 && fy >= 0 && fy < 6;
                EXPECT_EQ(s.at(x, y), copied ? expected.at(fx, fy) : expected.at(x, y)) << shift;
            }
    }
}

TEST(SoftgdiBitBlt, RefusesInvalidDCsAndSurfacesItCannotDrawOn) {
    Surface src(2, 2);
    Surface dst(2, 2);
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 2, 2, src.dc(), 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 2, nullptr, 0, 0, BLACKNESS));  // no source needed
    HDC stale = CreateCompatibleDC(nullptr);
    DeleteDC(stale);
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, stale, 0, 0, SRCCOPY));
    // A new memory DC holds the 1x1 monochrome bitmap: nothing is drawn on it or from it.
    HDC plain = CreateCompatibleDC(nullptr);
    dst.Fill(kSentinel);
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, plain, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(plain, 0, 0, 1, 1, src.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), kSentinel);
    DeleteDC(plain);
    HDC screen = GetDC(nullptr);
    EXPECT_FALSE(StretchBlt(screen, 0, 0, 2, 2, src.dc(), 0, 0, 1, 1, SRCCOPY));
    ReleaseDC(nullptr, screen);
}

TEST(SoftgdiBitBlt, CoordinatesNearTheEndsOfTheIntRangeDoNotOverflow) {
    const int big = 2147483647, small = -2147483647 - 1;
    Surface src(3, 3);
    src.Number(0x100);
    Surface dst(3, 3);
    dst.Fill(kSentinel);
    EXPECT_TRUE(BitBlt(dst.dc(), big, big, big, big, src.dc(), 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(dst.dc(), small, small, big, big, src.dc(), small, small, SRCCOPY));
    EXPECT_TRUE(StretchBlt(dst.dc(), small, 0, -1 - small, 3, src.dc(), 0, 0, small, 3, SRCCOPY));
    EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, big, big, src.dc(), small, small, big, big, SRCCOPY));
    EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, small, small, src.dc(), big, big, small, small, SRCCOPY));
    // A whole-range destination stretched from 3 pixels: the visible pixels all come from pixel 0.
    SetStretchBltMode(dst.dc(), COLORONCOLOR);
    EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, big, 3, src.dc(), 0, 0, 3, 3, SRCCOPY));
    EXPECT_EQ(dst.at(2, 1), src.at(0, 1));
}

TEST(SoftgdiTransparentBlt, SkipsKeyColouredPixelsComparingRedGreenAndBlueOnly) {
    const COLORREF key = RGB(255, 0, 255);
    Surface src(4, 1);
    const uint32_t pixels[4] = {0x00FF00FF, 0xFFFF00FF, 0x80FE00FF, 0x12345678};
    for (int x = 0; x < 4; ++x) src.at(x, 0) = pixels[x];
    Surface dst(4, 1);
    dst.Fill(kSentinel);
    EXPECT_TRUE(TransparentBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 4, 1, key));
    // The key matches whatever the alpha byte says; copied pixels get alpha 0.
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{kSentinel, kSentinel, 0x00FE00FF, 0x00345678}));

    dst.Fill(kSentinel);
    TransparentBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 4, 1, 0x02FF00FF);  // PALETTERGB: the same colour
    EXPECT_EQ(dst.at(0, 0), kSentinel);
    TransparentBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 4, 1, 0xFFFF00FF);  // no colour: matches nothing
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0x00FF00FF, 0x00FF00FF, 0x00FE00FF, 0x00345678}));
}

// Two 2x1 surfaces: the key pixel (whose alpha is not 0) leaves the destination exactly as it was,
// alpha included; the copied pixel loses its alpha.
TEST(SoftgdiTransparentBlt, LeavesTransparentPixelsWholeAndClearsTheAlphaOfCopiedOnes) {
    Surface src(2, 1);
    src.at(0, 0) = 0xEE555555;
    src.at(1, 0) = 0xFFAAAAAA;
    Surface dst(2, 1);
    dst.at(0, 0) = 0xCC222222;
    dst.at(1, 0) = 0xDD333333;
    EXPECT_TRUE(TransparentBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, 0x00555555));
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0xCC222222, 0x00AAAAAA}));
    // Stretched, and within one surface: the same rule for every pixel written.
    Surface one(4, 1);
    const uint32_t pixels[4] = {0x80555555, 0x7F010203, 0xC0555555, 0xFF040506};
    for (int x = 0; x < 4; ++x) one.at(x, 0) = pixels[x];
    EXPECT_TRUE(TransparentBlt(one.dc(), 0, 0, 4, 1, one.dc(), 1, 0, 2, 1, 0x00555555));
    EXPECT_EQ(one.Row(0), (std::vector<uint32_t>{0x00010203, 0x00010203, 0xC0555555, 0xFF040506}));
}

TEST(SoftgdiTransparentBlt, StretchesLikeColorOnColorInEveryMode) {
    const COLORREF key = RGB(1, 2, 3);
    Surface src(4, 1);
    const uint32_t pixels[4] = {0x00010203, 0x00000001, 0x00000002, 0x00010203};
    for (int x = 0; x < 4; ++x) src.at(x, 0) = pixels[x];
    for (int mode : {BLACKONWHITE, COLORONCOLOR, HALFTONE}) {
        Surface dst(2, 1);
        dst.Fill(kSentinel);
        SetStretchBltMode(dst.dc(), mode);
        EXPECT_TRUE(TransparentBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 1, key));
        EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0x00000001, kSentinel})) << "mode " << mode;
    }
    Surface up(7, 1);
    up.Fill(kSentinel);
    Surface three(3, 1);
    three.Number(0x100);
    TransparentBlt(up.dc(), 0, 0, 7, 1, three.dc(), 0, 0, 3, 1, key);
    EXPECT_EQ(drawtest::Describe(up.Row(0), kSentinel), "256 256 257 257 257 258 258");
    // Partly outside the destination: the visible slice of the same scale.
    up.Fill(kSentinel);
    TransparentBlt(up.dc(), -2, 0, 7, 1, three.dc(), 0, 0, 3, 1, key);
    EXPECT_EQ(drawtest::Describe(up.Row(0), kSentinel), "257 257 257 258 258 . .");
    // Partly outside the source: those pixels are left, not drawn black.
    up.Fill(kSentinel);
    TransparentBlt(up.dc(), 0, 0, 5, 1, three.dc(), -1, 0, 5, 1, key);
    EXPECT_EQ(drawtest::Describe(up.Row(0), kSentinel), ". 256 257 258 . . .");
}

// Within one surface, every pixel comes out as if the source were a separate copy taken beforehand.
TEST(SoftgdiTransparentBlt, OverlappingCopiesWithinOneSurfaceReadTheOriginal) {
    struct Case {
        int xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc;
    };
    const Case cases[] = {
        {1, 1, 6, 6, 0, 0, 6, 6},  // shifted down and right
        {0, 0, 6, 6, 2, 1, 6, 6},  // shifted up and left
        {0, 0, 8, 8, 1, 1, 4, 4},  // enlarged over its own source
        {2, 1, 3, 5, 0, 0, 8, 8},  // reduced into its own source
    };
    const COLORREF key = RGB(0, 0, 0x11);  // pixel 0x11, at (1, 1) of a numbered surface
    for (const Case& c : cases) {
        Surface s(8, 8);
        s.Number();
        Surface original(8, 8);
        original.Number();
        Surface expected(8, 8);
        expected.Number();
        EXPECT_TRUE(
            TransparentBlt(s.dc(), c.xDest, c.yDest, c.wDest, c.hDest, s.dc(), c.xSrc, c.ySrc, c.wSrc, c.hSrc, key));
        TransparentBlt(expected.dc(), c.xDest, c.yDest, c.wDest, c.hDest, original.dc(), c.xSrc, c.ySrc, c.wSrc, c.hSrc,
                       key);
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(s.Row(y), expected.Row(y)) << "case at " << c.xDest << "," << c.yDest << " row " << y;
    }
}

TEST(SoftgdiTransparentBlt, RefusesNegativeExtentsAndDrawsNothingForZeroOnes) {
    Surface src(2, 2);
    src.Fill(0x11111111);
    Surface dst(2, 2);
    dst.Fill(kSentinel);
    EXPECT_FALSE(TransparentBlt(dst.dc(), 1, 0, -1, 2, src.dc(), 0, 0, 2, 2, 0));
    EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 1, 0, -1, 2, 0));
    EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 1, 2, -1, src.dc(), 0, 0, 2, 2, 0));
    EXPECT_TRUE(TransparentBlt(dst.dc(), 0, 0, 0, 2, src.dc(), 0, 0, 2, 2, 0));
    EXPECT_TRUE(TransparentBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 0, 2, 0));
    EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, 2, 2, nullptr, 0, 0, 2, 2, 0));
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{kSentinel, kSentinel}));
}

TEST(SoftgdiSetDIBitsToDevice, PlacesScanLinesByOrientationBandAndSourceOrigin) {
    // A 4x4 image whose memory row r, column c holds 10 * r + c.
    std::vector<uint32_t> image(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) image[static_cast<size_t>(r) * 4 + c] = static_cast<uint32_t>(10 * r + c);
    struct Case {
        bool topDown;
        int x, y, w, h, sx, sy;
        UINT start, lines;
        int result;
        const char* rows;  // destination rows top to bottom, "." unchanged
    };
    const Case cases[] = {
        {false, 0, 0, 4, 4, 0, 0, 0, 4, 4, "30 31 32 33 | 20 21 22 23 | 10 11 12 13 | 0 1 2 3"},
        {true, 0, 0, 4, 4, 0, 0, 0, 4, 4, "0 1 2 3 | 10 11 12 13 | 20 21 22 23 | 30 31 32 33"},
        // The result counts the band's lines up to the rectangle's top (bottom-up) or is the band's size
        // (top-down), as Windows has it (tests/platform/DiBitsRecordTests.cpp).
        {false, 0, 0, 2, 2, 1, 1, 0, 4, 3, "21 22 . . | 11 12 . . | . . . . | . . . ."},
        {true, 0, 0, 2, 2, 1, 1, 0, 4, 4, "11 12 . . | 21 22 . . | . . . . | . . . ."},
        // The buffer holds scan lines 1 and 2 only.
        {false, 0, 0, 4, 4, 0, 0, 1, 2, 2, ". . . . | 10 11 12 13 | 0 1 2 3 | . . . ."},
        {true, 0, 0, 4, 4, 0, 0, 1, 2, 2, ". . . . | 0 1 2 3 | 10 11 12 13 | . . . ."},
        {false, 0, 0, 4, 4, 0, 0, 0, 10, 4, "30 31 32 33 | 20 21 22 23 | 10 11 12 13 | 0 1 2 3"},
        // Off the surface: clipped, yet every scan line of the rectangle counts as set.
        {false, 2, 3, 4, 4, 0, 0, 0, 4, 4, ". . . . | . . . . | . . . . | . . 30 31"},
        {false, 9, 9, 4, 4, 0, 0, 0, 4, 4, ". . . . | . . . . | . . . . | . . . ."},
        {false, 0, 0, 4, 4, -1, -1, 0, 4, 3, ". 20 21 22 | . 10 11 12 | . 0 1 2 | . . . ."},
        {false, 0, 0, 0, 4, 0, 0, 0, 4, 0, ". . . . | . . . . | . . . . | . . . ."},
        {false, 0, 0, 4, 4, 0, 0, 0, 0, 0, ". . . . | . . . . | . . . . | . . . ."},
        {false, 0, 0, 4, 4, 0, 0, 4, 5, 0, ". . . . | . . . . | . . . . | . . . ."},
    };
    for (const Case& c : cases) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 4;
        info.bmiHeader.biHeight = c.topDown ? -4 : 4;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        Surface dst(4, 4);
        dst.Fill(kSentinel);
        const int lines = SetDIBitsToDevice(dst.dc(), c.x, c.y, static_cast<DWORD>(c.w), static_cast<DWORD>(c.h), c.sx,
                                            c.sy, c.start, c.lines, image.data(), &info, DIB_RGB_COLORS);
        std::string rows;
        for (int y = 0; y < 4; ++y) rows += (y ? " | " : "") + drawtest::Describe(dst.Row(y), kSentinel);
        SCOPED_TRACE(::testing::Message()
                     << (c.topDown ? "top-down " : "bottom-up ") << c.x << "," << c.y << " " << c.w << "x" << c.h
                     << " from " << c.sx << "," << c.sy << " band " << c.start << "+" << c.lines);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(lines, c.result);
    }
}

TEST(SoftgdiSetDIBitsToDevice, CopiesAlphaAndRefusesWhatItCannotRead) {
    uint32_t pixel = 0x80112233;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    Surface dst(1, 1);
    EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 1, 1, 0, 0, 0, 1, &pixel, &info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(dst.at(0, 0), 0x80112233u);
    EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 1, 1, 0, 0, 0, 1, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(nullptr, 0, 0, 1, 1, 0, 0, 0, 1, &pixel, &info, DIB_RGB_COLORS), 0);
    info.bmiHeader.biWidth = 0;
    EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 1, 1, 0, 0, 0, 1, &pixel, &info, DIB_RGB_COLORS), 0);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biBitCount = 8;
    EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 1, 1, 0, 0, 0, 1, &pixel, &info, DIB_RGB_COLORS), 0);
    // 24-bit rows are padded to 4 bytes and arrive with alpha 0.
    const uint8_t rgb[4] = {0x33, 0x22, 0x11, 0xEE};
    info.bmiHeader.biBitCount = 24;
    EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 1, 1, 0, 0, 0, 1, rgb, &info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(dst.at(0, 0), 0x00112233u);
}
