// The DLL entry. The C runtime's entry point wraps it: at DLL_PROCESS_ATTACH it runs the library's
// static initialisers (the DC pool among them) before calling this, and at DLL_PROCESS_DETACH it runs
// their destructors after this returns; nothing else needs doing at any notification.
#include "DibPlatform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
