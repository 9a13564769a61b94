// Stretched and colour-keyed copies between two bitmaps. The target's section is selected into a
// pooled DC, which becomes the destination of the DC operations; those borrow a second pooled DC for
// the source, so two are out at once: the target's is taken first and given back last.
#include "gdi/BorrowedDC.h"
#include "gdi/GdiSupport.h"

#include <algorithm>
#include <climits>

namespace DibNS {
namespace {

bool FitsInt(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

// The clipped destination D and the cropped source S of a colour-keyed copy. D loses what lies
// right of or below the target; S is cut to at most D's size and never enlarged. Exact 64-bit
// arithmetic; false when a coordinate leaves the int range (such a copy shows nothing).
bool KeyedRects(int64_t dl, int64_t dt, int64_t dr, int64_t db, const RECT& src, int width, int height, RECT& d,
                RECT& s) {
    dr = std::min<int64_t>(dr, width);
    db = std::min<int64_t>(db, height);
    const int64_t sw = std::min<int64_t>(static_cast<int64_t>(src.right) - src.left, dr - dl);
    const int64_t sh = std::min<int64_t>(static_cast<int64_t>(src.bottom) - src.top, db - dt);
    const int64_t sr = src.left + sw, sb = src.top + sh;
    if (!FitsInt(dl) || !FitsInt(dt) || !FitsInt(dr) || !FitsInt(db) || !FitsInt(sr) || !FitsInt(sb)) return false;
    d = RECT{static_cast<LONG>(dl), static_cast<LONG>(dt), static_cast<LONG>(dr), static_cast<LONG>(db)};
    s = RECT{src.left, src.top, static_cast<LONG>(sr), static_cast<LONG>(sb)};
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
    if (!target || !source || target == source) return false;
    CBorrowedDC dc(DibBitmapAccess::Of(*target).hBitmap);
    if (dc.Selected()) StretchDrawToDC(dc.Get(), source, destRect, srcRect);
    return true;
}

bool CDibDrawAction::TransparentDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y,
                                       const RECT* srcRect, COLORREF colorKey) {
    if (!HasSection(target) || !source || !srcRect || target == source) return false;
    const DibBitmapData& t = DibBitmapAccess::Of(*target);
    RECT d{}, s{};
    const bool ok = KeyedRects(x, y, static_cast<int64_t>(x) + srcRect->right - srcRect->left,
                               static_cast<int64_t>(y) + srcRect->bottom - srcRect->top, *srcRect, t.Width(),
                               t.Height(), d, s);
    return KeyedCopy(target, source, ok, d, s, colorKey);
}

bool CDibDrawAction::TransparentDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT* destRect,
                                       const RECT* srcRect, COLORREF colorKey) {
    if (!HasSection(target) || !source || !destRect || !srcRect || target == source) return false;
    const DibBitmapData& t = DibBitmapAccess::Of(*target);
    RECT d{}, s{};
    const bool ok = KeyedRects(destRect->left, destRect->top, destRect->right, destRect->bottom, *srcRect, t.Width(),
                               t.Height(), d, s);
    return KeyedCopy(target, source, ok, d, s, colorKey);
}

}  // namespace DibNS
