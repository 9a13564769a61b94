// Live graphics objects of the process, so tests can show an operation leaks nothing.
// softgdi counts per object type; on Windows only a total is available (GetGuiResources), and
// where the platform does not report it (Wine reports 0) the count is unknown.
#pragma once

#include <DibModule.h>
#include <DibPlatform.h>

#if !defined(_WIN32)
#include <softgdi/diagnostics.h>
#endif

namespace dibtest {

// Live objects of one type (OBJ_MEMDC, OBJ_BITMAP, ...), or -1 when the platform cannot tell.
// Sections the library keeps for reuse are not leaks: they are given back first, so the counts show only what
// an operation left behind.
inline int LiveObjects(DWORD objType) {
    DibNS::CDibBitmap::ReleaseCachedSections();
#if defined(_WIN32)
    (void)objType;
    return -1;
#else
    return softgdi_live_objects(objType);
#endif
}

// Every live GDI object of the process, or -1 when the platform cannot tell.
inline int LiveObjectsTotal() {
    DibNS::CDibBitmap::ReleaseCachedSections();
#if defined(_WIN32)
    const DWORD count = GetGuiResources(GetCurrentProcess(), 0 /* GR_GDIOBJECTS */);
    return count == 0 ? -1 : static_cast<int>(count);
#else
    return softgdi_live_objects_total();
#endif
}

}  // namespace dibtest
