// The premultiplied copy that the edges needing one (AlphaBlend, layered windows) hand to the platform.
#pragma once

#include "core/DibBitmapData.h"
#include "core/Rect64.h"

namespace DibNS {
namespace alpha {

// A premultiplied copy of the region r (inside the bitmap) of record, in a new section of r's size (copy's
// previous section is replaced). False, with the failure recorded for `name`, when the section cannot be made.
bool PremultipliedCopy(const DibBitmapData& record, const Rect64& r, CDibBitmap& copy, const char* name);

}  // namespace alpha
}  // namespace DibNS
