#include "compose/BlitGeometry.h"

#include <cstdint>

namespace DibNS {
namespace compose {
namespace {

// Cuts a start below 0 up to 0 and moves the coordinate it is paired with by the same amount, so the
// pixel at the start keeps its place.
void CutBelowZero(int64_t& start, int64_t& paired) {
    if (start < 0) {
        paired -= start;
        start = 0;
    }
}

}  // namespace

BlitClip ClipBlit(int targetW, int targetH, int sourceW, int sourceH, int x, int y, const RECT& srcRect,
                  bool nothingToDrawStep, BlitBlock& block) {
    // Every value below stays within a few times 2^32 in magnitude, far from the 64-bit limits.
    // Storage rectangle of the region: columns [left, right), storage rows [top, bottom).
    int64_t left = srcRect.left;
    int64_t top = static_cast<int64_t>(sourceH) - srcRect.bottom;
    int64_t right = srcRect.right;
    int64_t bottom = static_cast<int64_t>(sourceH) - srcRect.top;
    // Blit position: the target column and storage row that receive the storage corner (left, top),
    // the bottom-left pixel of the region.
    int64_t dstX = x;
    int64_t dstRow = static_cast<int64_t>(targetH) + srcRect.top - srcRect.bottom - y;

    // Uses the region as given, before any clipping: an inverted rectangle can end here too.
    if (nothingToDrawStep && (dstX + (right - left) <= 0 || dstRow + (bottom - top) <= 0))
        return BlitClip::NothingToDraw;

    // Clip to the source. Each cut moves the landing point with it, so no pixel changes place.
    CutBelowZero(left, dstX);
    CutBelowZero(top, dstRow);
    if (right > sourceW) right = sourceW;
    if (bottom > sourceH) bottom = sourceH;
    if (right <= left || bottom <= top) return BlitClip::Empty;

    // Clip to the target.
    CutBelowZero(dstX, left);
    CutBelowZero(dstRow, top);
    int64_t width = right - left;
    if (width > targetW - dstX) width = targetW - dstX;
    int64_t height = bottom - top;
    if (height > targetH - dstRow) height = targetH - dstRow;
    if (width <= 0 || height <= 0) return BlitClip::Empty;

    // Now 0 <= left < left + width <= sourceW and 0 <= dstX < dstX + width <= targetW (rows alike),
    // so every value fits an int again.
    block.srcX = static_cast<int>(left);
    block.srcRow = static_cast<int>(top);
    block.dstX = static_cast<int>(dstX);
    block.dstRow = static_cast<int>(dstRow);
    block.width = static_cast<int>(width);
    block.height = static_cast<int>(height);
    return BlitClip::Block;
}

}  // namespace compose
}  // namespace DibNS
