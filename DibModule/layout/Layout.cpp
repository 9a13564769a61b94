// Placeholder until the layouts land.
#include "core/DibBitmapData.h"

namespace DibNS {

bool CDibDrawAction::GenerateDib(CDibBitmap*, const CDibBitmap*, const RECT&, const RECT&, int, int) { return false; }
bool CDibDrawAction::TileDrawTo(CDibBitmap*, const CDibBitmap*, const RECT&, const RECT&) { return false; }

}  // namespace DibNS
