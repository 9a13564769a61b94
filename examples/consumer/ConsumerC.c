/* The same road through the C interface, as a program in C (or any language calling C) takes it.
 * Usage: consumer_c OUTPUT.bmp (an ASCII name). Exits 0 when every step gave the documented result. */
#include <DibModuleC.h>

#include <stdio.h>
#include <string.h>

static int Check(int ok, const char* what) {
    if (!ok) fprintf(stderr, "consumer_c: %s failed\n", what);
    return ok;
}

int main(int argc, char** argv) {
    wchar_t path[260];
    size_t i, n;
    RECT all = {0, 0, 32, 16}, label = {2, 0, 32, 16};
    DibBitmap* screen = DibBitmapNew();
    DibBitmap* dot = DibBitmapNew();
    DibBitmap* back = DibBitmapNew();
    int ok = 1;
    /* argc is tested first, so argv[1] is measured only when it exists. The longest name let
       through has 259 characters, leaving room for the terminator. */
    if (argc != 2 || (n = strlen(argv[1])) >= sizeof path / sizeof path[0]) {
        fprintf(stderr, "usage: consumer_c OUTPUT.bmp\n");
        return 2;
    }
    /* Running to i == n copies the terminator too. The unsigned char step keeps bytes above 0x7F
       from being sign-extended. */
    for (i = 0; i <= n; ++i) path[i] = (wchar_t)(unsigned char)argv[1][i];

    printf("DibModule library %s (headers %s)\n", DibGetVersionString(), DIBMODULE_VERSION_STRING);
    ok &= Check(DibGetVersion() == DIBMODULE_VERSION, "version");
    ok &= Check(screen && dot && back && DibBitmapCreate(screen, 32, 16) && DibBitmapCreate(dot, 1, 1), "create");
    DibFillColor(screen, &all, RGB(20, 40, 60));
    /* Written only when creation succeeded, as the pointer is dereferenced at once. */
    if (ok) *(uint32_t*)DibBitmapGetWriteDibData(dot) = 0xFF00FF00u;
    /* Row 15 is the last of 16, so the dot lands in the bottom-left corner, the first pixel in
       memory; the reload check reads it there. */
    ok &= Check(DibAlphaDrawTo(screen, dot, 0, 15), "composite");
    ok &= Check(DibDrawText(screen, L"C", &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE), "text");
    DibSave(screen, path);
    /* The size is confirmed before memcmp reads 32 * 16 * 4 = 2048 bytes from both bitmaps. */
    ok &= Check(DibLoadAs32(path, back) && DibBitmapGetDibByteSize(back) == 32 * 16 * 4 &&
                    memcmp(DibBitmapGetDibData(back), DibBitmapGetDibData(screen), 32 * 16 * 4) == 0 &&
                    *(const uint32_t*)DibBitmapGetDibData(back) == 0xFF00FF00u,
                "save and reload");
    DibBitmapDelete(screen);
    DibBitmapDelete(dot);
    DibBitmapDelete(back);
    printf("%s %s\n", ok ? "consumer_c: wrote" : "consumer_c: FAILED writing", argv[1]);
    return ok ? 0 : 1;
}
