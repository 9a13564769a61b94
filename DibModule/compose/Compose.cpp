// Placeholder until the compositing operations land.
#include "core/DibBitmapData.h"

namespace DibNS {

bool CDibDrawAction::DrawTo(CDibBitmap*, const CDibBitmap*, int, int) { return false; }
bool CDibDrawAction::DrawTo(CDibBitmap*, const CDibBitmap*, int, int, int, int) { return false; }
bool CDibDrawAction::DrawTo(CDibBitmap*, const CDibBitmap*, int, int, const RECT*) { return false; }
bool CDibDrawAction::AlphaDrawTo(CDibBitmap*, const CDibBitmap*, int, int) { return false; }
bool CDibDrawAction::AlphaDrawTo(CDibBitmap*, const CDibBitmap*, int, int, int, int) { return false; }
bool CDibDrawAction::AlphaDrawTo(CDibBitmap*, const CDibBitmap*, int, int, const RECT*) { return false; }
bool CDibDrawAction::AlphaBlendDrawTo(CDibBitmap*, const CDibBitmap*, int, int, const RECT*, int) { return false; }
bool CDibDrawAction::CloneTo(CDibBitmap*, const CDibBitmap*) { return false; }
bool CDibDrawAction::GrayTo(CDibBitmap*, const CDibBitmap*) { return false; }

}  // namespace DibNS
