// Presenting with per-pixel alpha (AlphaBlendToDC) onto a memory DC holding a section: the premultiplied
// copy's composite, constant opacity, stretching, and the refusals. Run on both builds, so softgdi's
// AlphaBlend is checked against the Windows one (Wine's, in the Windows build).
#include "support/Bitmaps.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstdint>

using DibNS::CDibAlpha;
using DibNS::CDibBitmap;
using dibtest::Filled;
using dibtest::PixelAt;
using dibtest::SetPixelAt;

namespace {

// A memory DC with the bitmap's section selected, for the length of a scope.
class SectionDC {
public:
    // The bitmap must outlive this object, because its section stays selected in the DC until the
    // destructor runs.
    explicit SectionDC(const CDibBitmap& b) : m_dc(CreateCompatibleDC(nullptr)) {
        m_old = SelectObject(m_dc, b.GetHandle());
    }
    ~SectionDC() {
        // The old object goes back first, so the section is no longer selected anywhere when the
        // DC is deleted.
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
    }
    // A copy would restore and delete the same DC a second time.
    SectionDC(const SectionDC&) = delete;
    SectionDC& operator=(const SectionDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// Straight ARGB: translucent, opaque, alpha 0 with a leftover colour, and faint red. The third
// must premultiply to 0 and leave the target as it was.
const uint32_t kSource[4] = {0x803264C8u, 0xFFFFFFFFu, 0x001E140Au, 0x40FF0000u};

// Product over 255 rounded to nearest, for v and k in 0..255: Scale(128, 127) = 16383 / 255 = 64.
unsigned Scale(unsigned v, unsigned k) { return (v * k + 127) / 255; }

// The documented result: the premultiplied source pixel scaled by the opacity, then over the target.
uint32_t Expected(uint32_t straight, unsigned opacity, uint32_t d) {
    const unsigned a = straight >> 24;
    uint32_t p = a << 24;
    // Only the colour bytes are scaled by alpha: 0x803264C8 becomes 0x80193264.
    for (int shift = 0; shift < 24; shift += 8) p |= Scale((straight >> shift) & 0xFF, a) << shift;
    uint32_t s = 0;
    // Opacity scales all four bytes, alpha included, so the pixel stays premultiplied; at 128,
    // alpha 128 drops to 64.
    for (int shift = 0; shift < 32; shift += 8)
        s |= (opacity == 255 ? (p >> shift) & 0xFF : Scale((p >> shift) & 0xFF, opacity)) << shift;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The target keeps 255 minus the scaled source alpha. For the first source pixel at
        // opacity 255 on 0xFF808080, blue is 100 + Scale(128, 127) = 164 and alpha 128 + 127 =
        // 255.
        unsigned v = ((s >> shift) & 0xFF) + Scale((d >> shift) & 0xFF, 255 - (s >> 24));
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}

CDibBitmap Source() {
    CDibBitmap src = Filled(2, 2, 0);
    // Row by row, so pixel (x, y) holds kSource[y * 2 + x]; the tests index the array the same
    // way.
    for (int i = 0; i < 4; ++i) SetPixelAt(src, i % 2, i / 2, kSource[i]);
    return src;
}

}  // namespace

TEST(AlphaPresent, CompositesThePremultipliedCopyWithOpacity) {
    const CDibBitmap src = Source();
    const std::vector<uint8_t> before = dibtest::Bytes(src);
    for (uint32_t ground : {0xFF808080u, 0x00000000u, 0x80102030u})
        for (unsigned opacity : {255u, 128u, 0u}) {
            CDibBitmap target = Filled(6, 4, ground);
            {
                SectionDC dc(target);
                ASSERT_TRUE(CDibAlpha::AlphaBlendToDC(dc.Get(), &src, RECT{1, 1, 3, 3}, RECT{0, 0, 2, 2},
                                                      static_cast<int>(opacity)));
                // GDI may batch drawing, so it is flushed before the section's bits are read
                // directly.
                GdiFlush();
            }
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x) {
                    const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
                    // Subtracting the destination's origin (1, 1) gives the source pixel; the ring
                    // around it must keep the ground colour.
                    const uint32_t want = inside ? Expected(kSource[(y - 1) * 2 + (x - 1)], opacity, ground) : ground;
                    EXPECT_EQ(PixelAt(target, x, y), want) << std::hex << "ground " << ground << std::dec << " opacity "
                                                           << opacity << " at " << x << "," << y;
                }
        }
    EXPECT_EQ(dibtest::Bytes(src), before) << "the bitmap itself stays straight";
}

TEST(AlphaPresent, StretchesByRepeatingPixels) {
    const CDibBitmap src = Source();
    CDibBitmap target = Filled(4, 4, 0xFF808080u);
    {
        SectionDC dc(target);
        ASSERT_TRUE(CDibAlpha::AlphaBlendToDC(dc.Get(), &src, RECT{0, 0, 4, 4}, RECT{0, 0, 2, 2}, 255));
        GdiFlush();
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(target, x, y), Expected(kSource[(y / 2) * 2 + x / 2], 255, 0xFF808080u)) << x << "," << y;
}

TEST(AlphaPresent, RefusalsDrawNothingAndRecordAReason) {
    const CDibBitmap src = Source();
    CDibBitmap empty;
    CDibBitmap target = Filled(4, 4, 0xFF808080u);
    SectionDC dc(target);
    struct Case {
        const CDibBitmap* bitmap;
        RECT dest, source;
        int opacity;
    };
    // In order: null and empty bitmaps, opacity just past either end of 0..255, source rectangles
    // reaching outside the 2 x 2 bitmap, then an inverted source, an inverted destination and one
    // of zero width.
    const Case cases[] = {
        {nullptr, {0, 0, 2, 2}, {0, 0, 2, 2}, 255}, {&empty, {0, 0, 2, 2}, {0, 0, 2, 2}, 255},
        {&src, {0, 0, 2, 2}, {0, 0, 2, 2}, 256},    {&src, {0, 0, 2, 2}, {0, 0, 2, 2}, -1},
        {&src, {0, 0, 2, 2}, {-1, 0, 1, 2}, 255},   {&src, {0, 0, 2, 2}, {1, 1, 3, 3}, 255},
        {&src, {0, 0, 2, 2}, {2, 0, 0, 2}, 255},    {&src, {2, 2, 0, 0}, {0, 0, 2, 2}, 255},
        {&src, {0, 0, 0, 2}, {0, 0, 2, 2}, 255},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a reason left by the previous refusal cannot satisfy the
        // check.
        DibNS::ClearLastDibError();
        EXPECT_FALSE(CDibAlpha::AlphaBlendToDC(dc.Get(), c.bitmap, c.dest, c.source, c.opacity));
        EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::InvalidArgument);
    }
    GdiFlush();
    EXPECT_EQ(dibtest::Painted(target, 0xFF808080u), "....|....|....|....");
}
