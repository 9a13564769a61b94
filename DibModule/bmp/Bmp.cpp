// Placeholder until the BMP reader and writer land.
#include "core/DibBitmapData.h"

namespace DibNS {

bool CDibLoader::LoadAs32(const wchar_t*, CDibBitmap*) { return false; }
bool CDibLoader::LoadAs32FromMemory(const char*, int, CDibBitmap*) { return false; }
void CDibLoader::Save(const CDibBitmap*, const wchar_t*) {}

}  // namespace DibNS
