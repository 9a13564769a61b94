// StretchBlt between 32-bit sections as Windows records it: Wine's gdi32 conformance test bitmap.c,
// test_StretchBlt. The destination DC keeps its default stretch mode, BLACKONWHITE, which reduces by
// AND; the mirrored 1:1 copies from a source rectangle partly outside the source hold in COLORONCOLOR
// too (the mode the library uses).
#include "platform/PlatformSupport.h"

#include <utility>

using namespace platformtest;

namespace {

struct StretchCase {
    int x, y, w, h, sx, sy, sw, sh;
    std::vector<std::pair<int, uint32_t>> expected;  // (index in the 16 x 16 destination, pixel); the rest 0
};

void Check(Surface& dst, Surface& src, const StretchCase& c) {
    dst.Fill(0);
    StretchBlt(dst.dc(), c.x, c.y, c.w, c.h, src.dc(), c.sx, c.sy, c.sw, c.sh, SRCCOPY);
    std::vector<uint32_t> want(16 * 16, 0);
    for (const auto& e : c.expected) want[static_cast<size_t>(e.first)] = e.second;
    EXPECT_EQ(dst.Pixels(), want) << "dest " << c.x << "," << c.y << "," << c.w << "," << c.h << " src " << c.sx << ","
                                  << c.sy << "," << c.sw << "," << c.sh;
}

void Put(Surface& s, std::initializer_list<std::pair<int, uint32_t>> pixels) {
    s.Fill(0);
    for (const auto& p : pixels) s.at(p.first % 16, p.first / 16) = p.second;
}

}  // namespace

TEST(StretchRecord, CopiesMirrorsAndEnlargementsPlaceEveryPixel) {
    Surface dst(16, 16), src(16, 16);
    ASSERT_EQ(GetStretchBltMode(dst.dc()), BLACKONWHITE);
    Put(src, {{0, 0xCAFED00D}, {1, 0xFEEDFACE}, {16, 0xFEDCBA98}, {17, 0x76543210}});
    const StretchCase cases[] = {
        {0, 0, 2, 2, 0, 0, 2, 2, {{0, 0xCAFED00D}, {1, 0xFEEDFACE}, {16, 0xFEDCBA98}, {17, 0x76543210}}},
        {0, 0, 1, 1, 0, 0, 1, 1, {{0, 0xCAFED00D}}},
        {0, 0, 2, 2, 0, 0, 1, 1, {{0, 0xCAFED00D}, {1, 0xCAFED00D}, {16, 0xCAFED00D}, {17, 0xCAFED00D}}},
        // A one-pixel destination leaves out the source's last column and row: 2 x 2 gives the first pixel.
        {0, 0, 1, 1, 0, 0, 2, 2, {{0, 0xCAFED00D}}},
        {0, 0, 2, 2, 1, 1, -2, -2, {{0, 0x76543210}, {1, 0xFEDCBA98}, {16, 0xFEEDFACE}, {17, 0xCAFED00D}}},
        {1, 1, -2, -2, 0, 0, 2, 2, {{0, 0x76543210}, {1, 0xFEDCBA98}, {16, 0xFEEDFACE}, {17, 0xCAFED00D}}},
        {1, 1, 2, 2, 0, 0, 2, 2, {{17, 0xCAFED00D}, {18, 0xFEEDFACE}, {33, 0xFEDCBA98}, {34, 0x76543210}}},
    };
    for (const StretchCase& c : cases) Check(dst, src, c);
}

TEST(StretchRecord, BlackOnWhiteReductionsAndTheirOnePixelException) {
    Surface dst(16, 16), src(16, 16);
    const uint32_t s0 = 0x0000FF00, s1 = 0x0000F0F0, s2 = 0x0000CCCC, s3 = 0x0000AAAA;
    Put(src, {{0, s0}, {1, s1}, {2, s2}, {3, s3}, {16, 0xFEDCBA98}, {17, 0x76543210}});
    const StretchCase cases[] = {
        // To one pixel, all but the last source pixel are combined...
        {0, 0, 1, 1, 0, 0, 2, 1, {{0, s0}}},
        {0, 0, 1, 1, 0, 0, 3, 1, {{0, s0 & s1}}},
        {0, 0, 1, 1, 0, 0, 4, 1, {{0, s0 & s1 & s2}}},
        // ...but not from a mirrored source,
        {0, 0, 1, 1, 2, 0, -2, 1, {{0, s1 & s2}}},
        // nor into two pixels,
        {0, 0, 2, 1, 0, 0, 4, 1, {{0, s0 & s1}, {1, s2 & s3}}},
        // and likewise down the rows.
        {0, 0, 1, 1, 0, 0, 1, 2, {{0, s0}}},
    };
    for (const StretchCase& c : cases) Check(dst, src, c);
}

TEST(StretchRecord, MirroredCopiesPartlyOutsideLandWhereTheUnmirroredCopyWould) {
    Surface dst(16, 16), src(16, 16);
    Put(src, {{0, 0x0000FF00}, {1, 0x0000F0F0}, {2, 0x0000CCCC}, {3, 0x0000AAAA}, {16, 0xFEDCBA98}, {17, 0x76543210}});
    const StretchCase cases[] = {
        // The destination reaches past the surface: an ordinary mirror, clipped.
        {2,
         2,
         -8,
         -8,
         0,
         0,
         8,
         8,
         {{17, 0x76543210}, {18, 0xFEDCBA98}, {32, 0x0000CCCC}, {33, 0x0000F0F0}, {34, 0x0000FF00}}},
        // The source reaches past the bitmap (x and y -5 .. 2): its visible part fills the pixels the
        // unmirrored copy would fill from it (5 .. 7), mirrored, not 0 .. 2.
        {0,
         0,
         8,
         8,
         2,
         2,
         -8,
         -8,
         {{102, 0x76543210}, {103, 0xFEDCBA98}, {117, 0x0000CCCC}, {118, 0x0000F0F0}, {119, 0x0000FF00}}},
        // The source reaches 2 past the bitmap's far edge: the mirrored destination loses 2 at its far end.
        {8,
         8,
         -18,
         -18,
         0,
         0,
         18,
         18,
         {{85, 0x76543210},
          {86, 0xFEDCBA98},
          {99, 0x0000AAAA},
          {100, 0x0000CCCC},
          {101, 0x0000F0F0},
          {102, 0x0000FF00}}},
    };
    for (int mode : {BLACKONWHITE, COLORONCOLOR}) {
        SetStretchBltMode(dst.dc(), mode);
        for (const StretchCase& c : cases) Check(dst, src, c);
    }
}
