/* A C program as an MSVC toolchain builds it: compiled by clang-cl for i686-pc-windows-msvc and linked by
 * lld-link with /SAFESEH against the import library made from DibModule.def (scripts/check-msvc.sh). No C
 * runtime is linked (there is no MSVC one here): the program starts at its own entry point and calls only
 * DibModule.dll and kernel32.dll. Exits 0 when every step gave the documented result. */
#include <DibModuleC.h> /* first, as a caller may: it must leave windows.h's min and max macros in place */

#if !defined(min) || !defined(max) || defined(NOMINMAX)
#error "DibModuleC.h took windows.h's min and max from its caller"
#endif

static void Write(const char* text) {
    DWORD written = 0, n = 0;
    while (text[n]) ++n;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, n, &written, NULL);
}

static int Check(int ok, const char* what) {
    Write(ok ? "ok   " : "FAIL ");
    Write(what);
    Write("\n");
    return ok;
}

static int Run(void) {
    static const wchar_t name[] = L"msvc_consumer.bmp";
    wchar_t path[MAX_PATH];
    RECT all = {0, 0, 32, 16}, label = {2, 0, 32, 16};
    DibBitmap* screen = DibBitmapNew();
    DibBitmap* back = DibBitmapNew();
    const uint32_t* pixels;
    int ok = 1;
    ok &= Check(DibGetVersion() == DIBMODULE_VERSION, "DibGetVersion is the headers' version");
    ok &= Check(max(DibGetVersion(), 1u) == DibGetVersion() && min(0, 1) == 0, "windows.h's min and max");
    ok &= Check(screen && back && DibBitmapCreate(screen, 32, 16), "DibBitmapCreate 32x16");
    if (!ok) return 1;
    DibFillColor(screen, &all, RGB(20, 40, 60));
    pixels = (const uint32_t*)DibBitmapGetDibData(screen);
    ok &= Check(pixels && (pixels[0] & 0xFFFFFFu) == 0x14283Cu, "DibFillColor paints RGB(20, 40, 60)");
    ok &= Check(DibDrawText(screen, L"C", &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE) != 0, "DibDrawText");
    ok &= Check(GetFullPathNameW(name, MAX_PATH, path, NULL) != 0, "a full path for the file");
    DeleteFileW(path);
    ok &= Check(DibSaveBmp(screen, path) != 0, "DibSaveBmp");
    ok &= Check(DibLoadAs32(path, back) && DibBitmapGetDibByteSize(back) == 32 * 16 * 4, "DibLoadAs32 reads it back");
    ok &= Check(DibLoadAs32(L"no such file.bmp", back) == 0 && DibErrorMessage() != NULL,
                "a missing file fails, with a message");
    DeleteFileW(path);
    DibBitmapDelete(screen);
    DibBitmapDelete(back);
    return ok ? 0 : 1;
}

/* The entry point lld-link is given (/ENTRY:Start): no C runtime to start. */
void __stdcall Start(void) { ExitProcess((UINT)Run()); }
