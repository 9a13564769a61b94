// Fonts and text. Placeholder until the text layer lands: there are no fonts yet.
#include "objects.h"

namespace softgdi {

HGDIOBJ StockFont(int index) {
    (void)index;
    return nullptr;
}

int FontGetObject(const GdiObject& font, int size, LPVOID out) {
    (void)font;
    (void)size;
    (void)out;
    return 0;
}

}  // namespace softgdi
