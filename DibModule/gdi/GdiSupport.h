// Helpers of the operations that draw through a pooled memory DC (borrowed with gdi/BorrowedDC.h).
#pragma once

#include "core/DibBitmapData.h"

#include <cstdint>

namespace DibNS {

// to - from in 32-bit two's-complement arithmetic, as the graphics services receive extents; it
// wraps where the exact difference does not fit instead of overflowing.
inline int Extent(LONG from, LONG to) {
    return static_cast<int>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

inline bool HasSection(const CDibBitmap* bitmap) {
    return bitmap && DibBitmapAccess::Of(*bitmap).hBitmap != nullptr;
}

}  // namespace DibNS
