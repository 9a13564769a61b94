// Nine-grid for any scale: one integer layout of cell boundaries per axis, each cell filled by
// resampling its source piece (stretched, or in tiles) and drawn only inside itself.
#include "scale/Resample.h"

#include "core/DibBitmapData.h"
#include "errors/LastError.h"

#include <algorithm>
#include <cstdint>

namespace DibNS {
namespace scale {
namespace {

using Fill = CDibDrawAction::Fill;

// floor(a * b / c) for 0 <= a, b < 2^40 and c > 0, exact: in 64 bits when the product fits, otherwise
// by long division of the 128-bit product.
int64_t MulDivFloor(int64_t a, int64_t b, int64_t c) {
    const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b), uc = static_cast<uint64_t>(c);
    if (ua < (uint64_t(1) << 31) && ub < (uint64_t(1) << 32)) return static_cast<int64_t>(ua * ub / uc);
    const uint64_t aLo = ua & 0xFFFFFFFFu, aHi = ua >> 32, bLo = ub & 0xFFFFFFFFu, bHi = ub >> 32;
    const uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    const uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    const uint64_t lo = (mid << 32) | (ll & 0xFFFFFFFFu);
    uint64_t q = 0, r = 0;
    for (int bit = 127; bit >= 0; --bit) {
        r = (r << 1) | ((bit >= 64 ? hi >> (bit - 64) : lo >> bit) & 1u);
        q <<= 1;
        if (r >= uc) r -= uc, q |= 1u;
    }
    return static_cast<int64_t>(q);
}

// The four boundaries of one axis: start, start + m1', end - m2', end, the margins shrunk in proportion
// when they do not fit.
struct Bands {
    int64_t b[4];
    int64_t m1, m2;  // the margins as laid out
};

Bands LayOut(int64_t start, int64_t end, int64_t m1, int64_t m2) {
    const int64_t length = end - start;
    if (m1 + m2 > length) {
        const int64_t a = MulDivFloor(m1, length, m1 + m2);
        m2 = length - a;
        m1 = a;
    }
    return Bands{{start, start + m1, end - m2, end}, m1, m2};
}

// round(extent * num / den) half up, at least 1.
int64_t TileExtent(int64_t extent, int64_t num, int64_t den) {
    return std::max<int64_t>(1, (MulDivFloor(2 * extent, num, den) + 1) / 2);
}

// Calls draw(p0, p1) for every piece of a cell [c0, c1) that meets the visible range [v0, v1).
template <class Draw>
void Pieces(Fill fill, int64_t c0, int64_t c1, int64_t v0, int64_t v1, int64_t tile, Draw draw) {
    if (v1 <= v0) return;
    if (fill == Fill::Stretch) {
        draw(c0, c1);
    } else if (fill == Fill::Repeat) {
        for (int64_t k = (v0 - c0) / tile, p = c0 + k * tile; p < v1; p += tile) draw(p, p + tile);
    } else {
        const int64_t length = c1 - c0;
        const int64_t n = std::max<int64_t>(1, (2 * length + tile) / (2 * tile));
        int64_t k = std::max<int64_t>(0, MulDivFloor(v0 - c0, n, length) - 1);
        for (; k < n; ++k) {
            const int64_t p0 = c0 + MulDivFloor(k, length, n), p1 = c0 + MulDivFloor(k + 1, length, n);
            if (p0 >= v1) break;
            if (p1 > v0) draw(p0, p1);
        }
    }
}

}  // namespace
}  // namespace scale

bool CDibDrawAction::DrawNineGrid(CDibBitmap* target, const CDibBitmap* source, const RECT& destRect, const RECT& outer,
                                  const RECT& center, const NineGridOptions& options) {
    const char* op = "DrawNineGrid";
    if (!scale::CheckScalePair(target, source, op) || !scale::CheckSourceRect(source, outer, op)) return false;
    const Rect64 d = Rect64::Of(destRect), o = Rect64::Of(outer), c = Rect64::Of(center);
    if (d.Empty()) {
        SetLastDibError(DibError::InvalidArgument, "%s: empty or inverted destination rectangle", op);
        return false;
    }
    if (c.left < o.left || c.top < o.top || c.right > o.right || c.bottom > o.bottom || c.left > c.right ||
        c.top > c.bottom) {
        SetLastDibError(DibError::InvalidArgument, "%s: the centre rectangle is not inside the outer one", op);
        return false;
    }
    if (options.left < 0 || options.top < 0 || options.right < 0 || options.bottom < 0) {
        SetLastDibError(DibError::InvalidArgument, "%s: negative destination margin", op);
        return false;
    }
    const scale::Bands xs = scale::LayOut(d.left, d.right, options.left, options.right);
    const scale::Bands ys = scale::LayOut(d.top, d.bottom, options.top, options.bottom);
    const int64_t sL = c.left - o.left, sR = o.right - c.right, sT = c.top - o.top, sB = o.bottom - c.bottom;
    // The tiles of the middle column and row keep the scale of the margins across them.
    int64_t tileW = c.Width(), tileH = c.Height();
    if (sT + sB > 0) tileW = scale::TileExtent(c.Width(), ys.m1 + ys.m2, sT + sB);
    else if (sL + sR > 0) tileW = scale::TileExtent(c.Width(), xs.m1 + xs.m2, sL + sR);
    if (sL + sR > 0) tileH = scale::TileExtent(c.Height(), xs.m1 + xs.m2, sL + sR);
    else if (sT + sB > 0) tileH = scale::TileExtent(c.Height(), ys.m1 + ys.m2, sT + sB);
    tileW = std::max<int64_t>(1, tileW);
    tileH = std::max<int64_t>(1, tileH);

    const int64_t srcX[4] = {o.left, c.left, c.right, o.right}, srcY[4] = {o.top, c.top, c.bottom, o.bottom};
    const compose::PixelBuffer to = scale::BufferOf(target);
    const compose::ConstPixelBuffer from = scale::BufferOf(source);
    const scale::ScaleKernels& kernels = scale::ActiveScaleKernels();
    bool ok = true;
    for (int row = 0; row < 3 && ok; ++row) {
        for (int col = 0; col < 3 && ok; ++col) {
            if (options.hollow && row == 1 && col == 1) continue;
            const RECT piece{static_cast<LONG>(srcX[col]), static_cast<LONG>(srcY[row]),
                             static_cast<LONG>(srcX[col + 1]), static_cast<LONG>(srcY[row + 1])};
            const Rect64 cell{xs.b[col], ys.b[row], xs.b[col + 1], ys.b[row + 1]};
            if (piece.right <= piece.left || piece.bottom <= piece.top || cell.Empty()) continue;
            const Fill fx = col == 1 ? options.fillX : Fill::Stretch, fy = row == 1 ? options.fillY : Fill::Stretch;
            const int64_t vx0 = std::max<int64_t>(cell.left, 0), vx1 = std::min<int64_t>(cell.right, to.width);
            const int64_t vy0 = std::max<int64_t>(cell.top, 0), vy1 = std::min<int64_t>(cell.bottom, to.height);
            scale::Pieces(fy, cell.top, cell.bottom, vy0, vy1, tileH, [&](int64_t y0, int64_t y1) {
                scale::Pieces(fx, cell.left, cell.right, vx0, vx1, tileW, [&](int64_t x0, int64_t x1) {
                    if (ok)
                        ok = scale::ResampleBuffers(kernels, to, from, Rect64{x0, y0, x1, y1}, piece, cell,
                                                    options.sampling);
                });
            });
        }
    }
    return ok;
}

}  // namespace DibNS
