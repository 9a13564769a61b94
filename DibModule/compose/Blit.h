// The in-memory blits on raw pixel buffers: the geometry, then the row kernels. The public
// operations check their bitmaps and call these; tests call them on buffers with guard bytes.
#pragma once

#include "DibPlatform.h"
#include "compose/Kernels.h"

#include <cstdint>

namespace DibNS {
namespace compose {

// A bottom-up 32-bit pixel buffer: width x height pixels, rows width * 4 bytes apart.
struct PixelBuffer {
    uint8_t* bits;
    int width;
    int height;
};
struct ConstPixelBuffer {
    const uint8_t* bits;
    int width;
    int height;
};

enum class BlitOp { Copy, Alpha, Blend };

// Draws srcRect of the source with its top-left pixel at caller (x, y) of the target, with the given
// kernels (opacity is used by Blend only and must be 0..255). Returns the operation's result: for
// Copy, true also when the region lies wholly left of or below the target. When both buffers are the
// same memory, the result is as if the source had been copied away first.
bool BlitBuffers(BlitOp op, const ComposeKernels& kernels, const PixelBuffer& target, const ConstPixelBuffer& source,
                 int x, int y, const RECT& srcRect, unsigned opacity);

// Fills area (caller coordinates, cut to the target) with the tile rectangle of the source repeated
// from the area's top-left corner, one kernel call per row. The tile must be non-empty and lie inside
// the source, and the buffers must not share memory; the result is then that of a DrawTo of each
// tile in turn, the last row and column of tiles cut to the area.
void TileBuffers(const ComposeKernels& kernels, const PixelBuffer& target, const ConstPixelBuffer& source,
                 const RECT& area, const RECT& tile);

}  // namespace compose
}  // namespace DibNS
