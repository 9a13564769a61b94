// Helpers of the operations that draw through a pooled memory DC (borrowed with gdi/BorrowedDC.h).
#pragma once

#include "core/DibBitmapData.h"

namespace DibNS {

inline bool HasSection(const CDibBitmap* bitmap) { return bitmap && DibBitmapAccess::Of(*bitmap).hBitmap != nullptr; }

}  // namespace DibNS
