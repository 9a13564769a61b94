// Tiling an area of a target, row by row, with each distinct row of the pattern built once: a tiled row
// is made of many short copies (one per tile), so it is laid out once in a small buffer that stays in the
// first-level cache, and every target row showing it is then one long copy from there.
#pragma once

#include "compose/Blit.h"

#include <cstdint>

namespace DibNS {
namespace layout {

// The pattern of one tiling: a W x H tile whose top-left pixel is source pixel (left, top) in caller
// coordinates (top-down), and the phases at which it starts at the area's top-left visible pixel.
struct TilePattern {
    int64_t left, top;  // the tile's corner in the source
    int64_t width, height;
    int64_t phaseX, phaseY;  // 0 <= phaseX < width, 0 <= phaseY < height
    // Tile rows rowFrom ... rowTo - 1 are drawn; target rows that would show another are left as they are.
    int64_t rowFrom, rowTo;
};

// Fills columns x0 ... x1 - 1 of target rows y0 ... y1 - 1 (caller coordinates, inside the target): pixel
// (x, y) gets tile pixel ((x - x0 + phaseX) mod width, (y - y0 + phaseY) mod height), for tile rows in
// rowFrom ... rowTo - 1, which must lie inside the source along with every tile column. Source and target
// must not share memory. The bytes are those of kernels.tileRow run on each target row in turn.
void TileArea(const compose::ComposeKernels& kernels, const compose::PixelBuffer& target,
              const compose::ConstPixelBuffer& source, int64_t x0, int64_t x1, int64_t y0, int64_t y1,
              const TilePattern& pattern);

}  // namespace layout
}  // namespace DibNS
