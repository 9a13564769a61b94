// Where a source region lands in a target, for every in-memory blit.
//
// Caller rectangles are top-down; pixel buffers are bottom-up (storage row 0 is the bottom row). The
// conversion and both clips are computed in 64 bits, so any int input, INT_MIN and INT_MAX included,
// yields the block that exact arithmetic gives and never one reaching outside either buffer.
#pragma once

#include "DibPlatform.h"

namespace DibNS {
namespace compose {

// The clipped block: width x height pixels, taken from source storage row srcRow, column srcX on,
// and meeting target storage row dstRow, column dstX on; row i of the block is storage row srcRow + i
// of the source and dstRow + i of the target. Always 0 <= srcX, srcX + width <= source width, and
// the same for rows and for the target.
struct BlitBlock {
    int srcX, srcRow;
    int dstX, dstRow;
    int width, height;
};

enum class BlitClip {
    NothingToDraw,  // the region lies wholly left of or below the target: DrawTo's "true, nothing written"
    Empty,          // clipping left nothing: false
    Block,          // the block is set
};

// Clips the source region srcRect (caller coordinates of the source) drawn with
// its top-left pixel at caller (x, y) of the target. Sizes are those of the two buffers (positive).
// nothingToDrawStep enables DrawTo's early exit for regions wholly left of or below the target; the
// blends have no such step and report Empty there.
BlitClip ClipBlit(int targetW, int targetH, int sourceW, int sourceH, int x, int y, const RECT& srcRect,
                  bool nothingToDrawStep, BlitBlock& block);

}  // namespace compose
}  // namespace DibNS
