// Layouts built from the copies: nine-grid scaling and tiling. Unscaled pieces are in-memory copies
// (DrawTo), scaled ones stretched copies through the graphics services (StretchDrawTo).
#include "compose/Blit.h"
#include "core/DibBitmapData.h"
#include "errors/LastError.h"
#include "core/Rect64.h"
#include "gdi/GdiSupport.h"
#include "layout/TileRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace DibNS {
namespace {

void Corner(CDibBitmap* target, const CDibBitmap* source, int64_t x, int64_t y, const Rect64& src) {
    if (src.Empty() || !src.Fits() || !FitsInt(x) || !FitsInt(y)) return;
    const RECT r = src.ToRect();
    CDibDrawAction::DrawTo(target, source, static_cast<int>(x), static_cast<int>(y), &r);
}

// Adds the stretched piece dst <- src to jobs, unless it is empty or leaves the int range.
void Stretched(StretchJob* jobs, size_t& count, const Rect64& dst, const Rect64& src) {
    if (dst.Empty() || src.Empty() || !dst.Fits() || !src.Fits()) return;
    jobs[count++] = StretchJob{dst, src};
}

}  // namespace

bool CDibDrawAction::GenerateDib(CDibBitmap* target, const CDibBitmap* source, const RECT& outer, const RECT& center,
                                 int width, int height) {
    // The target's new section replaces its image before any piece is read, so it cannot be its
    // own source.
    if (!target || !source || target == source) {
        SetLastDibError(DibError::InvalidArgument, "GenerateDib: %s",
                        !target   ? "null target"
                        : !source ? "null source"
                                  : "the target is its own source");
        return false;
    }
    if (EqualRect(&outer, &center)) {
        if (!AllocateSection(DibBitmapAccess::Of(*target), width, height)) return false;
        StretchDrawTo(target, source, RECT{0, 0, width, height}, outer);
        return true;
    }
    // The margins, and every coordinate built from them, in 64 bits: rectangles near the ends of
    // the int range cannot overflow. A piece that would not fit the int range is left out.
    const Rect64 o = Rect64::Of(outer);
    const Rect64 c = Rect64::Of(center);
    const int64_t W = width, H = height;
    const int64_t mL = c.left - o.left, mT = c.top - o.top, mR = o.right - c.right, mB = o.bottom - c.bottom;
    // When the pieces cover the image, the new section need not be cleared first. They do when the outer
    // rectangle lies inside the source and the centre inside it, and along each axis the margins meet
    // (or overlap) or the centre has pixels to stretch over the middle band: every corner, edge and the
    // centre then draws the whole of its cell.
    const DibBitmapData& s = DibBitmapAccess::Of(*source);
    const bool covered = !s.Empty() && o.left >= 0 && o.top >= 0 && o.right <= s.Width() && o.bottom <= s.Height() &&
                         mL >= 0 && mT >= 0 && mR >= 0 && mB >= 0 && (c.right > c.left || mL + mR >= W) &&
                         (c.bottom > c.top || mT + mB >= H);
    DibBitmapData& t = DibBitmapAccess::Of(*target);
    if (!(covered ? AllocateSectionForOverwrite(t, width, height) : AllocateSection(t, width, height))) return false;

    // The pieces lie in the bands cut at mL and W - mR across and at mT and H - mB down. Pieces of
    // different bands meet only where two cuts cross, and the middle band between them is then empty,
    // so a corner only ever overlaps corners and an edge only edges: the corners can all be copied
    // first and the stretched pieces then drawn in one go, each kind in its own order.
    auto corners = [&] {
        Corner(target, source, 0, 0, Rect64{o.left, o.top, c.left, c.top});
        Corner(target, source, W - mR, 0, Rect64{c.right, o.top, o.right, c.top});
        Corner(target, source, 0, H - mB, Rect64{o.left, c.bottom, c.left, o.bottom});
        Corner(target, source, W - mR, H - mB, Rect64{c.right, c.bottom, o.right, o.bottom});
    };
    corners();
    StretchJob jobs[5];
    size_t count = 0;
    Stretched(jobs, count, Rect64{mL, 0, W - mR, mT}, Rect64{c.left, o.top, c.right, c.top});
    Stretched(jobs, count, Rect64{0, mT, mL, H - mB}, Rect64{o.left, c.top, c.left, c.bottom});
    Stretched(jobs, count, Rect64{mL, mT, W - mR, H - mB}, Rect64{c.left, c.top, c.right, c.bottom});
    Stretched(jobs, count, Rect64{W - mR, mT, W, H - mB}, Rect64{c.right, c.top, o.right, c.bottom});
    Stretched(jobs, count, Rect64{mL, H - mB, W - mR, H}, Rect64{c.left, c.bottom, c.right, o.bottom});
    bool drawn = false;
    StretchDrawEach(target, source, jobs, count, &drawn);
    // Stretched pieces that could not be drawn (no DC to be had) leave zeros, as in a cleared section.
    if (covered && count > 0 && !drawn) {
        memset(t.pBits, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        corners();
    }
    return true;
}

bool CDibDrawAction::TileDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT& area, const RECT& tile) {
    if (target && target == source) return false;
    const int64_t areaW = Rect64::Of(area).Width(), areaH = Rect64::Of(area).Height();
    const int64_t tileW = Rect64::Of(tile).Width(), tileH = Rect64::Of(tile).Height();
    // An empty area, and a tile without pixels, draw nothing.
    if (areaW <= 0 || areaH <= 0 || tileW <= 0 || tileH <= 0 || !target) return true;
    // The pattern is anchored at the area's top-left corner and the last row and column are cut to
    // the area. A tile inside the source is drawn row by row, each row of the area in one go.
    const DibBitmapData& t = DibBitmapAccess::Of(*target);
    if (!source) return true;
    const DibBitmapData& s = DibBitmapAccess::Of(*source);
    if (!t.Empty() && !s.Empty() && tile.left >= 0 && tile.top >= 0 && tile.right <= s.Width() &&
        tile.bottom <= s.Height()) {
        const compose::PixelBuffer to = {static_cast<uint8_t*>(t.pBits), t.Width(), t.Height()};
        const compose::ConstPixelBuffer from = {static_cast<const uint8_t*>(s.pBits), s.Width(), s.Height()};
        const int64_t x0 = std::max<int64_t>(area.left, 0), x1 = std::min<int64_t>(area.right, t.Width());
        const int64_t y0 = std::max<int64_t>(area.top, 0), y1 = std::min<int64_t>(area.bottom, t.Height());
        const layout::TilePattern pattern{
            tile.left, tile.top, tileW, tileH, (x0 - area.left) % tileW, (y0 - area.top) % tileH, 0, tileH};
        layout::TileArea(compose::ActiveKernels(), to, from, x0, x1, y0, y1, pattern);
        return true;
    }
    // Otherwise tile by tile, as DrawTo clips each. Tiles wholly above, left of, right of or below the
    // target would draw nothing, so only the rows and columns that meet the target are visited: a huge
    // area costs no more than the target's own size.
    const int64_t firstRow = area.top < 0 ? -static_cast<int64_t>(area.top) / tileH : 0;
    const int64_t firstCol = area.left < 0 ? -static_cast<int64_t>(area.left) / tileW : 0;
    const int64_t endY = std::min<int64_t>(area.bottom, t.Height());
    const int64_t endX = std::min<int64_t>(area.right, t.Width());
    for (int64_t y = area.top + firstRow * tileH; y < endY; y += tileH) {
        const int64_t h = y + tileH > area.bottom ? area.bottom - y : tileH;
        for (int64_t x = area.left + firstCol * tileW; x < endX; x += tileW) {
            const int64_t w = x + tileW > area.right ? area.right - x : tileW;
            const RECT src{tile.left, tile.top, static_cast<LONG>(tile.left + w), static_cast<LONG>(tile.top + h)};
            DrawTo(target, source, static_cast<int>(x), static_cast<int>(y), &src);
        }
    }
    return true;
}

}  // namespace DibNS
