// softgdi: the subset of the Windows API that DibModule and its callers use, for non-Windows builds.
// Include this where a Windows program would include <windows.h>.
#pragma once

#include <softgdi/types.h>
#include <softgdi/gdi.h>
#include <softgdi/sync.h>
#include <softgdi/draw.h>
#include <softgdi/text.h>
#include <softgdi/files.h>
