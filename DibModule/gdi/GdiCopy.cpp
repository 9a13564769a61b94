// Stretched and colour-keyed copies between two bitmaps. The target's section is selected into a
// pooled DC, which becomes the destination of the DC operations; those borrow a second pooled DC for
// the source, so two are out at once: the target's is taken first and given back last.
#include "core/Rect64.h"
#include "gdi/BorrowedDC.h"
#include "gdi/GdiSupport.h"

#include <algorithm>

namespace DibNS {
namespace {

// The clipped destination D and the cropped source S of a colour-keyed copy. D loses what lies
// right of or below the target; S is cut to at most D's size and never enlarged. Exact 64-bit
// arithmetic; false when a coordinate leaves the int range (such a copy shows nothing).
bool KeyedRects(Rect64 dst, const RECT& src, int width, int height, RECT& d, RECT& s) {
    dst.right = std::min<int64_t>(dst.right, width);
    dst.bottom = std::min<int64_t>(dst.bottom, height);
    const Rect64 from = Rect64::Of(src);
    const Rect64 cropped{from.left, from.top, from.left + std::min(from.Width(), dst.Width()),
                         from.top + std::min(from.Height(), dst.Height())};
    if (!dst.Fits() || !cropped.Fits()) return false;
    d = dst.ToRect();
    s = cropped.ToRect();
    return true;
}

bool KeyedCopy(CDibBitmap* target, const CDibBitmap* source, bool rectsOk, const RECT& d, const RECT& s,
               COLORREF colorKey) {
    CBorrowedDC dc(DibBitmapAccess::Of(*target).hBitmap);
    bool result = HasSection(source);
    if (dc.Selected() && rectsOk) result = CDibDrawAction::TransparentDrawToDC(dc.Get(), source, &d, &s, colorKey);
    return result;
}

}  // namespace

bool CDibDrawAction::StretchDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT& destRect,
                                   const RECT& srcRect) {
    // One section cannot be in two DCs at once: a bitmap cannot be stretched onto itself.
    const StretchJob job{Rect64::Of(destRect), Rect64::Of(srcRect)};
    return StretchDrawEach(target, source, &job, 1);
}

bool CDibDrawAction::TransparentDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect,
                                       COLORREF colorKey) {
    if (!HasSection(target) || !source || !srcRect || target == source) return false;
    const DibBitmapData& t = DibBitmapAccess::Of(*target);
    RECT d{}, s{};
    const Rect64 from = Rect64::Of(*srcRect);
    const Rect64 dest{x, y, x + from.Width(), y + from.Height()};
    const bool ok = KeyedRects(dest, *srcRect, t.Width(), t.Height(), d, s);
    return KeyedCopy(target, source, ok, d, s, colorKey);
}

bool CDibDrawAction::TransparentDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT* destRect,
                                       const RECT* srcRect, COLORREF colorKey) {
    if (!HasSection(target) || !source || !destRect || !srcRect || target == source) return false;
    const DibBitmapData& t = DibBitmapAccess::Of(*target);
    RECT d{}, s{};
    const bool ok = KeyedRects(Rect64::Of(*destRect), *srcRect, t.Width(), t.Height(), d, s);
    return KeyedCopy(target, source, ok, d, s, colorKey);
}

}  // namespace DibNS
