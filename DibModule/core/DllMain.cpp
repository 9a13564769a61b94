// The DLL entry: the pool is built by static initialisation before this runs and torn down after
// it last runs; nothing else needs doing at any notification.
#include "DibPlatform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
