// How a COLORREF becomes a pixel of a 32-bit surface. Only the low three bytes are a colour; the high
// byte says how to read them. CreateSolidBrush(0x12345678) paints 0x00785634: a high byte that is not
// a palette reference is ignored. Bit 24 marks a palette index (PALETTEINDEX), looked up in the
// default palette a memory DC starts with; an index past its entries gives its first entry, black.
#include "objects/Objects.h"

namespace softgdi {
namespace {

// The 20 entries of the default palette, as 0x00RRGGBB pixels.
constexpr uint32_t kDefaultPalette[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                          0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                                          0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

}  // namespace

uint32_t ColorToPixel(COLORREF color) {
    if ((color >> 16) == 0x10FF) return 0;  // DIBINDEX: a 32-bit section has no colour table
    if (color & 0x01000000) {
        const uint32_t index = color & 0xFFFF;
        return index < 20 ? kDefaultPalette[index] : kDefaultPalette[0];
    }
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

}  // namespace softgdi
