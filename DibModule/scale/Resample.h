// Resampling of a source region onto a destination rectangle of any size, on raw pixel buffers. The
// public operations (ScaleDrawTo, DrawNineGrid) check their bitmaps and call this; tests call it with
// every kernel set.
#pragma once

#include "DibModule.h"
#include "compose/Blit.h"
#include "core/Rect64.h"
#include "scale/ScaleKernels.h"

namespace DibNS {
namespace scale {

using Sampling = CDibDrawAction::Sampling;

// Maps srcRect of the source (non-empty, inside the source) onto dest (non-empty, any 64-bit
// coordinates) and writes the destination pixels that lie inside dest, inside clip and inside the
// target; no other pixel is touched. The sampling of a pixel depends only on dest and srcRect, never on
// clip or the target's size. The buffers must not share memory. False only when the working memory
// cannot be had (the reason is recorded; some pixels may then be written).
bool ResampleBuffers(const ScaleKernels& kernels, const compose::PixelBuffer& target,
                     const compose::ConstPixelBuffer& source, const Rect64& dest, const RECT& srcRect,
                     const Rect64& clip, Sampling sampling);

// The refusals shared by the scaling operations: each records its reason and returns false.
bool CheckScalePair(const CDibBitmap* target, const CDibBitmap* source, const char* op);
bool CheckSourceRect(const CDibBitmap* source, const RECT& r, const char* op);
compose::PixelBuffer BufferOf(CDibBitmap* bitmap);
compose::ConstPixelBuffer BufferOf(const CDibBitmap* bitmap);

}  // namespace scale
}  // namespace DibNS
