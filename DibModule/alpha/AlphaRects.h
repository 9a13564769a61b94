// Where a caller rectangle meets a bitmap's pixel memory, for the alpha operations.
#pragma once

#include "core/DibBitmapData.h"
#include "core/Rect64.h"

#include <cstddef>
#include <cstdint>

namespace DibNS {
namespace alpha {

// The target's record when it holds pixels; otherwise null, with the failure recorded for `operation`.
DibBitmapData* PixelsOf(CDibBitmap* target, const char* operation);

// rect (null: the whole bitmap) clipped to the w x h bitmap, in 64 bits; empty when nothing is left.
Rect64 ClipToBitmap(const RECT* rect, int w, int h);
Rect64 ClipToBitmap(const Rect64& rect, int w, int h);

// Calls row(pixel pointer, count) for each row of the clipped rectangle r (caller coordinates, inside the
// bitmap), top row first. Caller row y is storage row h - 1 - y.
template <class Row>
void ForEachRow(const DibBitmapData& record, const Rect64& r, Row row) {
    if (r.Empty()) return;
    const size_t stride = static_cast<size_t>(record.Width()) * 4;
    uint8_t* const bits = static_cast<uint8_t*>(record.pBits);
    const size_t n = static_cast<size_t>(r.Width());
    for (int64_t y = r.top; y < r.bottom; ++y)
        row(bits + static_cast<size_t>(record.Height() - 1 - y) * stride + static_cast<size_t>(r.left) * 4, n);
}

}  // namespace alpha
}  // namespace DibNS
