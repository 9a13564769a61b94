// Helpers of the operations that draw through a pooled memory DC (borrowed with gdi/BorrowedDC.h).
#pragma once

#include "core/DibBitmapData.h"
#include "core/Rect64.h"

#include <cstddef>

namespace DibNS {

inline bool HasSection(const CDibBitmap* bitmap) { return bitmap && DibBitmapAccess::Of(*bitmap).hBitmap != nullptr; }

// One scaled piece of a layout: the target rectangle and the source rectangle stretched onto it.
struct StretchJob {
    Rect64 dst, src;
};

// StretchDrawTo of each job in order (StretchDrawTo is this with one job), with both bitmaps selected
// and the target's clip box asked once for all of them: a layout's pieces cost two selections, not two
// per piece. Each rectangle must fit the int range. False, drawing nothing, for a null bitmap or
// target == source; true otherwise. *drawn (when given) says whether every job was handed to the
// services (false: none was, as when a DC could not be had or selected, or the source is empty).
bool StretchDrawEach(CDibBitmap* target, const CDibBitmap* source, const StretchJob* jobs, size_t count,
                     bool* drawn = nullptr);

}  // namespace DibNS
