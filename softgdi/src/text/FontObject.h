// softgdi internals: logical font objects and the helpers the text calls share.
#pragma once

#include "text/FontEngine.h"
#include "objects/Objects.h"

namespace softgdi {

struct Font : GdiObject {
    Font() : GdiObject(OBJ_FONT) {}
    LOGFONTW logfont{};

    // The realised font, matched on first use and again after the faces are re-pointed.
    std::mutex lock;
    std::shared_ptr<fonts::RealFont> real;
    uint32_t generation = 0;
};

// The realised font of a logical font; null when no face can be loaded.
std::shared_ptr<fonts::RealFont> Realise(Font& font);
// The font object the DC draws with: its selected font, or the system font when that handle is gone.
std::shared_ptr<Font> SelectedFontObject(const DeviceContext& dc);
// The realised font the DC draws with: its selected font, or the system font when that handle is gone.
std::shared_ptr<fonts::RealFont> RealiseSelected(const DeviceContext& dc);

// Text of count wchar_t (a negative count: up to the terminating null) as code points. UTF-16
// surrogate pairs become one code point; values beyond Unicode become U+FFFD.
void DecodeText(const wchar_t* text, int count, std::vector<char32_t>& out);

}  // namespace softgdi
