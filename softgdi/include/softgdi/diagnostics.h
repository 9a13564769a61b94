// softgdi's own diagnostics, for tests: live-object counts per object type, so a test can show that
// an operation leaks no DC, bitmap, brush, font or region. Stock objects are not counted.
#pragma once

#include <softgdi/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Live objects of one type (OBJ_DC counts screen DCs handed out by GetDC and not released,
// OBJ_MEMDC memory DCs, OBJ_BITMAP bitmaps, ...). 0 for an unknown type.
SOFTGDI_API int softgdi_live_objects(DWORD objType);
// Sum over every type.
SOFTGDI_API int softgdi_live_objects_total(void);

#ifdef __cplusplus
}
#endif
