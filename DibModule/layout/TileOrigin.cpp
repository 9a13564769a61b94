// Tiling with the pattern anchored at a point of the target of the caller's choosing, so a scrolled
// background keeps its pattern. Rows of the area are filled with the compose row kernels.
#include "compose/Blit.h"
#include "core/DibBitmapData.h"
#include "core/Rect64.h"
#include "errors/LastError.h"
#include "layout/TileRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace DibNS {
namespace {

// The non-negative remainder of a by m (m > 0).
inline int64_t FloorMod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

}  // namespace

bool CDibDrawAction::TileDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT& area, const RECT& tile,
                                int originX, int originY) {
    if (!target || !source) {
        SetLastDibError(DibError::InvalidArgument, "TileDrawTo: null bitmap");
        return false;
    }
    if (target == source) {
        SetLastDibError(DibError::InvalidArgument, "TileDrawTo: the target cannot be its own source");
        return false;
    }
    const DibBitmapData& t = DibBitmapAccess::Of(*target);
    const DibBitmapData& s = DibBitmapAccess::Of(*source);
    const Rect64 a = Rect64::Of(area), tl = Rect64::Of(tile);
    if (a.Empty() || tl.Empty() || t.Empty() || s.Empty()) return true;
    const int64_t tileW = tl.Width(), tileH = tl.Height();
    // The visible part of the area, and the part of the tile inside the source (tile coordinates).
    const int64_t x0 = std::max<int64_t>(a.left, 0), x1 = std::min<int64_t>(a.right, t.Width());
    const int64_t y0 = std::max<int64_t>(a.top, 0), y1 = std::min<int64_t>(a.bottom, t.Height());
    const int64_t in0 = std::max<int64_t>(0, -tl.left), in1 = std::min<int64_t>(tileW, s.Width() - tl.left);
    const int64_t inTop = std::max<int64_t>(0, -tl.top), inBottom = std::min<int64_t>(tileH, s.Height() - tl.top);
    if (x1 <= x0 || y1 <= y0 || in1 <= in0 || inBottom <= inTop) return true;
    const compose::ComposeKernels& kernels = compose::ActiveKernels();
    const size_t targetStride = static_cast<size_t>(t.Width()) * 4, sourceStride = static_cast<size_t>(s.Width()) * 4;
    const int64_t phase = FloorMod(x0 - originX, tileW);
    if (in0 == 0 && in1 == tileW) {
        const compose::PixelBuffer to = {static_cast<uint8_t*>(t.pBits), t.Width(), t.Height()};
        const compose::ConstPixelBuffer from = {static_cast<const uint8_t*>(s.pBits), s.Width(), s.Height()};
        const layout::TilePattern pattern{tl.left, tl.top,  tileW, tileH, phase, FloorMod(y0 - originY, tileH),
                                          inTop,   inBottom};
        layout::TileArea(kernels, to, from, x0, x1, y0, y1, pattern);
        return true;
    }
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t ty = FloorMod(y - originY, tileH);
        if (ty < inTop || ty >= inBottom) continue;
        uint8_t* dst = static_cast<uint8_t*>(t.pBits) + static_cast<size_t>(t.Height() - 1 - y) * targetStride;
        const uint8_t* row =
            static_cast<const uint8_t*>(s.pBits) + static_cast<size_t>(s.Height() - 1 - (tl.top + ty)) * sourceStride;
        // A tile reaching outside the source: per period, only the columns it has.
        for (int64_t start = x0 - phase; start < x1; start += tileW) {
            const int64_t c0 = std::max(start + in0, x0), c1 = std::min(start + in1, x1);
            if (c1 > c0)
                memcpy(dst + static_cast<size_t>(c0) * 4, row + static_cast<size_t>(tl.left + (c0 - start)) * 4,
                       static_cast<size_t>(c1 - c0) * 4);
        }
    }
    return true;
}

}  // namespace DibNS
