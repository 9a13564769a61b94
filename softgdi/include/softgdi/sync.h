// Critical sections: recursive mutual exclusion between threads, as on Windows.
#pragma once

#include <softgdi/types.h>

typedef struct _RTL_CRITICAL_SECTION {
    void* impl;  // owned by softgdi between InitializeCriticalSection and DeleteCriticalSection
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

#ifdef __cplusplus
extern "C" {
#endif

SOFTGDI_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs);
SOFTGDI_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs);
SOFTGDI_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs);
SOFTGDI_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs);

#ifdef __cplusplus
}
#endif
