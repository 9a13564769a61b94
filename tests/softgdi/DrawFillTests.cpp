// softgdi's fills: ExtTextOutW's opaque rectangle, FillRect and FrameRect with solid brushes. Exact
// pixel sets, clipping, inverted rectangles, and the alpha byte they write.
#include "DrawSupport.h"

#include <softgdi/diagnostics.h>

#include <gtest/gtest.h>

using drawtest::Surface;

namespace {

// The fills tested here write alpha zero, so a sentinel with alpha 0xC0 can't equal a painted
// pixel, whatever the colour.
constexpr uint32_t kSentinel = 0xC0777777;

// The pixels of a surface as rows of '#' (changed) and '.' (unchanged).
std::string Painted(const Surface& s) {
    // Rows run top to bottom with '|' between them and none at the end, so the string compares
    // directly with the tables below. A pixel rewritten with the sentinel's own value would count
    // as unchanged.
    std::string out;
    for (int y = 0; y < s.height(); ++y) {
        if (y) out += '|';
        for (int x = 0; x < s.width(); ++x) out += s.at(x, y) == kSentinel ? '.' : '#';
    }
    return out;
}

}  // namespace

TEST(SoftgdiExtTextOut, OpaqueFillsTheRectangleWithTheBackgroundAndAlphaZero) {
    struct Case {
        RECT rect;
        const char* painted;  // 5 x 4
    };
    // Right and bottom are exclusive. An inverted rectangle has its edges swapped first, on each
    // axis separately: {4, 3, 1, 1} becomes {1, 1, 4, 3} and paints columns 1 to 3 of rows 1 and
    // 2.
    const Case cases[] = {
        {{0, 0, 5, 4}, "#####|#####|#####|#####"},   {{1, 1, 3, 3}, ".....|.##..|.##..|....."},
        {{-2, -1, 2, 2}, "##...|##...|.....|....."}, {{3, 2, 9, 9}, ".....|.....|...##|...##"},
        {{2, 0, 2, 4}, ".....|.....|.....|....."},   {{4, 3, 1, 1}, ".....|.###.|.###.|....."},  // inverted: normalised
        {{4, 1, 1, 3}, ".....|.###.|.###.|....."},   {{7, 7, 9, 9}, ".....|.....|.....|....."},
    };
    for (const Case& c : cases) {
        Surface s(5, 4);
        s.Fill(kSentinel);
        SetBkColor(s.dc(), RGB(0x11, 0x22, 0x33));
        EXPECT_TRUE(ExtTextOutW(s.dc(), 0, 0, ETO_OPAQUE, &c.rect, nullptr, 0, nullptr));
        EXPECT_EQ(Painted(s), c.painted) << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                         << c.rect.bottom;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                if (s.at(x, y) != kSentinel) {
                    // RGB() keeps red in the low byte, so the COLORREF is 0x00332211, while the
                    // surface holds red in bits 16 to 23. The fill has to swap red and blue.
                    EXPECT_EQ(s.at(x, y), 0x00112233u);
                }
    }
}

TEST(SoftgdiExtTextOut, OptionsColoursAndClipping) {
    Surface s(5, 4);
    const RECT all{0, 0, 5, 4};
    s.Fill(kSentinel);
    EXPECT_TRUE(ExtTextOutW(s.dc(), 0, 0, 0, &all, nullptr, 0, nullptr));  // no ETO_OPAQUE: nothing
    EXPECT_TRUE(ExtTextOutW(s.dc(), 0, 0, ETO_CLIPPED, &all, nullptr, 0, nullptr));
    EXPECT_TRUE(ExtTextOutW(s.dc(), 0, 0, ETO_OPAQUE, nullptr, nullptr, 0, nullptr));
    // One check covers the three calls above, as nothing refills the surface between them. Each
    // succeeds without painting.
    EXPECT_EQ(Painted(s), ".....|.....|.....|.....");
    EXPECT_FALSE(ExtTextOutW(nullptr, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr));

    EXPECT_EQ(GetBkColor(s.dc()), 0x00FFFFFFu);  // the default background
    ExtTextOutW(s.dc(), 0, 0, ETO_OPAQUE | ETO_CLIPPED, &all, L"", 0, nullptr);
    EXPECT_EQ(s.at(4, 3), 0x00FFFFFFu);
    SetBkColor(s.dc(), 0xFF102030);  // no colour: black
    ExtTextOutW(s.dc(), 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    // The previous fill left this pixel white, so zero shows that black was really written.
    EXPECT_EQ(s.at(0, 0), 0x00000000u);

    s.Fill(kSentinel);
    SetBkColor(s.dc(), RGB(1, 2, 3));
    // The region covers columns 1 and 2 of row 1. SelectClipRgn works on a copy, so the handle can
    // be deleted before the fill. The clip stays on the DC, which is why this step comes last.
    HRGN region = CreateRectRgn(1, 1, 3, 2);
    SelectClipRgn(s.dc(), region);
    DeleteObject(region);
    ExtTextOutW(s.dc(), 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    EXPECT_EQ(Painted(s), ".....|.##..|.....|.....");
}

TEST(SoftgdiFrameRect, DrawsTheOnePixelBorderInsideTheRectangle) {
    struct Case {
        RECT rect;
        int result;
        const char* painted;  // 6 x 6
    };
    // The border follows the rectangle's own edges, not the clipped ones: {-2, -1, 3, 3} shows
    // just its right column 2 and bottom row 2. At one or two pixels wide the sides meet and leave
    // no interior.
    const Case cases[] = {
        {{0, 0, 4, 3}, 1, "####..|#..#..|####..|......|......|......"},
        {{0, 0, 1, 1}, 1, "#.....|......|......|......|......|......"},
        {{0, 0, 2, 5}, 1, "##....|##....|##....|##....|##....|......"},
        {{1, 1, 2, 4}, 1, "......|.#....|.#....|.#....|......|......"},
        {{1, 1, 4, 2}, 1, "......|.###..|......|......|......|......"},
        {{0, 0, 0, 0}, 0, "......|......|......|......|......|......"},
        {{2, 2, 2, 5}, 0, "......|......|......|......|......|......"},
        {{4, 3, 0, 0}, 0, "......|......|......|......|......|......"},
        {{-2, -1, 3, 3}, 1, "..#...|..#...|###...|......|......|......"},
        {{3, 4, 8, 9}, 1, "......|......|......|......|...###|...#.."},
        {{-1, -1, 7, 7}, 1, "......|......|......|......|......|......"},
    };
    HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
    for (const Case& c : cases) {
        Surface s(6, 6);
        s.Fill(kSentinel);
        // The result tells whether the rectangle has an area, not whether a pixel changed: {-1,
        // -1, 7, 7} returns 1 with its whole border off the surface, while empty and inverted
        // rectangles return 0.
        EXPECT_EQ(FrameRect(s.dc(), &c.rect, brush), c.result);
        EXPECT_EQ(Painted(s), c.painted) << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                         << c.rect.bottom;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                if (s.at(x, y) != kSentinel) {
                    EXPECT_EQ(s.at(x, y), 0x00112233u);
                }
    }
    Surface s(6, 6);
    const RECT r{0, 0, 2, 2};
    EXPECT_EQ(FrameRect(s.dc(), &r, nullptr), 0);
    // The brush must still be alive here, so that the null DC alone accounts for the failure.
    EXPECT_EQ(FrameRect(nullptr, &r, brush), 0);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(FrameRect(s.dc(), &r, brush), 0);  // a deleted brush
}

TEST(SoftgdiFillRect, FillsClipsAndTakesInvertedRectanglesFromTheFarEdge) {
    struct Case {
        RECT rect;
        const char* painted;  // 6 x 6
    };
    // Unlike ExtTextOutW, FillRect doesn't swap inverted edges. {4, 3, 0, 0} starts at pixel (4,
    // 3) and runs back 4 columns and 3 rows, painting columns 4 to 1 and rows 3 to 1, so the far
    // edge is included and column 0 is not.
    const Case cases[] = {
        {{0, 0, 4, 3}, "####..|####..|####..|......|......|......"},
        {{0, 0, 0, 0}, "......|......|......|......|......|......"},
        {{4, 3, 0, 0}, "......|.####.|.####.|.####.|......|......"},
        {{-3, 4, 2, 9}, "......|......|......|......|##....|##...."},
    };
    HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
    for (const Case& c : cases) {
        Surface s(6, 6);
        s.Fill(kSentinel);
        // An empty rectangle still returns 1, where FrameRect returns 0.
        EXPECT_EQ(FillRect(s.dc(), &c.rect, brush), 1);
        EXPECT_EQ(Painted(s), c.painted);
    }
    Surface s(2, 1);
    const RECT all{0, 0, 2, 1};
    FillRect(s.dc(), &all, brush);
    EXPECT_EQ(s.at(1, 0), 0x00112233u);
    DeleteObject(brush);
    // The high byte is set, so this is no plain RGB value. Creation still yields a brush that
    // paints black, checked on a pixel the first brush had coloured.
    HBRUSH invalid = CreateSolidBrush(0xFF102030);
    FillRect(s.dc(), &all, invalid);
    EXPECT_EQ(s.at(0, 0), 0x00000000u);
    DeleteObject(invalid);
    EXPECT_EQ(FillRect(s.dc(), &all, nullptr), 0);
}

TEST(SoftgdiFills, ExclusiveOrWithAnOpaqueFillKeepsAlphaAndDstInvertFlipsIt) {
    Surface white(1, 1);
    // A non-zero alpha beforehand makes the fill's clearing of it visible.
    white.at(0, 0) = 0xAB000000;
    const RECT one{0, 0, 1, 1};
    ExtTextOutW(white.dc(), 0, 0, ETO_OPAQUE, &one, nullptr, 0, nullptr);  // white, alpha cleared
    EXPECT_EQ(white.at(0, 0), 0x00FFFFFFu);
    Surface s(1, 1);
    s.at(0, 0) = 0x280A141E;
    // The source's zero alpha leaves 0x28 alone while the colour bytes flip: 0x0A ^ 0xFF = 0xF5. A
    // second pass restores the pixel.
    BitBlt(s.dc(), 0, 0, 1, 1, white.dc(), 0, 0, SRCINVERT);
    EXPECT_EQ(s.at(0, 0), 0x28F5EBE1u);
    BitBlt(s.dc(), 0, 0, 1, 1, white.dc(), 0, 0, SRCINVERT);
    EXPECT_EQ(s.at(0, 0), 0x280A141Eu);
    // DSTINVERT flips all 32 bits, alpha included: 0x28 becomes 0xD7.
    PatBlt(s.dc(), 0, 0, 1, 1, DSTINVERT);
    EXPECT_EQ(s.at(0, 0), 0xD7F5EBE1u);
}

TEST(SoftgdiFills, BrushesAreCountedAndFreed) {
    // Counts are compared with this starting value, so brushes already alive don't matter.
    const int before = softgdi_live_objects(OBJ_BRUSH);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectW(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
    EXPECT_EQ(softgdi_live_objects(OBJ_BRUSH), before + 1);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(softgdi_live_objects(OBJ_BRUSH), before);
}
