// Rectangle helpers and rectangular clip regions.
#include "objects/Objects.h"

#include <algorithm>

using namespace softgdi;

namespace {

// Implements the rectangle helpers and clip regions that consist of one rectangle. A rectangle
// counts as empty when its right or bottom edge does not lie beyond its left or top edge, and the
// empty results here follow from that test. Regions are registered objects found again by handle.
// SelectClipRgn copies a region's rectangle into the DC, and GetClipBox and GetClipRgn read that
// copy, so a later change to the region does not reach the DC.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

HRGN NewRegion(int left, int top, int right, int bottom) {
    auto region = std::make_shared<Region>();
    // Regions are normalised: an inverted rectangle is flipped.
    region->rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    // A region without area loses its position: edges 5, 0, 5, 9 are stored as 0, 0, 0, 0.
    if (Empty(region->rect)) region->rect = RECT{0, 0, 0, 0};
    return static_cast<HRGN>(Register(region));
}

}  // namespace

extern "C" {

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) {
    if (!rect) return FALSE;
    *rect = RECT{0, 0, 0, 0};
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) { return !rect || Empty(*rect); }

BOOL EqualRect(const RECT* a, const RECT* b) {
    if (!a || !b) return FALSE;
    // Compares edges, not areas, so two empty rectangles at different places are unequal.
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    // Built in a local first, so out may be the same rectangle as a or b. {0,0,10,10} with
    // {5,5,20,20} gives {5,5,10,10}; rectangles that only share an edge give no area and count as
    // not intersecting.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (Empty(*a) || Empty(*b) || Empty(r)) {
        *out = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) { return NewRegion(left, top, right, bottom); }

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return NewRegion(rect->left, rect->top, rect->right, rect->bottom);
}

int SelectClipRgn(HDC hdc, HRGN region) {
    // Stays the result when the callback does not run or the handle names no region; the old clip
    // is then kept.
    int result = ERROR;
    WithDC(hdc, [&](DeviceContext& dc, auto& find) {
        // A null region removes the clip, which differs from selecting an empty region: that one
        // sets hasClip and leaves nothing visible.
        if (region == nullptr) {
            dc.hasClip = false;
            result = SIMPLEREGION;
            return;
        }
        const std::shared_ptr<GdiObject>* object = find(reinterpret_cast<uintptr_t>(region));
        if (!object || (*object)->type != OBJ_REGION) return;
        const RECT& rect = static_cast<const Region&>(**object).rect;
        dc.hasClip = true;
        dc.clip = rect;  // the DC keeps its own copy; the caller may delete the region
        result = Empty(rect) ? NULLREGION : SIMPLEREGION;
    });
    return result;
}

int GetClipBox(HDC hdc, LPRECT rect) {
    auto dc = LookupDC(hdc);
    if (!dc || !rect) return ERROR;
    RECT surface{0, 0, kScreenWidth, kScreenHeight};
    // A memory DC is bounded by its selected bitmap, or by a single pixel when no bitmap is found;
    // other DCs use the screen size.
    if (dc->type == OBJ_MEMDC) {
        auto bitmap = LookupAs<Bitmap>(dc->bitmap, OBJ_BITMAP);
        surface = bitmap ? RECT{0, 0, bitmap->width, bitmap->height} : RECT{0, 0, 1, 1};
    }
    RECT box = surface;
    if (dc->hasClip && !IntersectRect(&box, &surface, &dc->clip)) {
        *rect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    *rect = box;
    return SIMPLEREGION;
}

int GetClipRgn(HDC hdc, HRGN region) {
    auto dc = LookupDC(hdc);
    auto r = LookupAs<Region>(region, OBJ_REGION);
    if (!dc || !r) return -1;
    // 0 means there is no clip and leaves the caller's region untouched, while -1 means a bad
    // handle.
    if (!dc->hasClip) return 0;
    r->rect = dc->clip;
    return 1;
}

int GetRgnBox(HRGN region, LPRECT rect) {
    auto r = LookupAs<Region>(region, OBJ_REGION);
    if (!r || !rect) return ERROR;
    *rect = r->rect;
    return Empty(r->rect) ? NULLREGION : SIMPLEREGION;
}

}  // extern "C"
