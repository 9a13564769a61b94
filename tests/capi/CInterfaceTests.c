/* The C interface driven from C, through the shared library as a C program links it: every function,
 * with the results and pixels the C++ operations give. Prints each failed check and exits non-zero. */
#include <DibModuleC.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <wchar.h> /* _wremove */
#endif

/* Each failed CHECK adds one, and main turns a non-zero total into exit status 1. Nothing resets
   it, so one failure in an early test still decides the result after all later tests pass. */
static int g_failures;

/* A failed check is reported and counted, but the test carries on, so later statements still run
   and the bitmaps are still deleted. Conditions joined with && stop at the first false one, which
   is why a return value is tested before the pixels that depend on it. The do/while wrapper makes
   the macro a single statement. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++g_failures;                                                            \
        }                                                                            \
    } while (0)

/* The pixel at (x, y), top-down, of a bitmap of the given height: memory is bottom row first. */
static uint32_t* Pixel(DibBitmap* bitmap, int x, int y) {
    SIZE size;
    /* An empty bitmap gives NULL here, but Get and the assignments through Pixel dereference the
       result at once. Use them only on a bitmap that has been created, with x and y inside it. */
    if (!DibBitmapGetBitmapSize(bitmap, &size)) return NULL;
    /* Rows are 32-bit pixels without padding, so the stride is size.cx. In a 3 x 2 bitmap, (2, 1)
       lies in the bottom row, at index (2 - 1 - 1) * 3 + 2 = 2, while (0, 0) is at index 3. */
    return (uint32_t*)DibBitmapGetWriteDibData(bitmap) + (size.cy - 1 - y) * size.cx + x;
}

static uint32_t Get(DibBitmap* bitmap, int x, int y) { return *Pixel(bitmap, x, y); }

/* A new width x height bitmap with every pixel set to fill. */
static DibBitmap* Make(int width, int height, uint32_t fill) {
    DibBitmap* bitmap = DibBitmapNew();
    int i;
    /* Without a bitmap the calling test could only crash, so the program ends here with status 2,
       which tells a setup failure from the status 1 of failed checks. The caller owns the returned
       object and must pass it to DibBitmapDelete. */
    if (!bitmap || !DibBitmapCreate(bitmap, width, height)) {
        fprintf(stderr, "cannot make a %d x %d bitmap\n", width, height);
        exit(2);
    }
    for (i = 0; i < width * height; ++i) ((uint32_t*)DibBitmapGetWriteDibData(bitmap))[i] = fill;
    return bitmap;
}

/* Compares every byte, so alpha counts as much as colour. The sizes are compared first to keep
   memcmp within both buffers. */
static int SameImage(const DibBitmap* a, const DibBitmap* b) {
    const int bytes = DibBitmapGetDibByteSize(a);
    return bytes == DibBitmapGetDibByteSize(b) && memcmp(DibBitmapGetDibData(a), DibBitmapGetDibData(b), bytes) == 0;
}

/* Counts the pixels that differ from value on one side of a rectangle: wantInside 1 looks inside
   it, 0 outside. The argument must be exactly 0 or 1 because it is compared with the result of a
   logical expression. The right and bottom edges lie outside, as in the drawing calls. */
static int CountNot(DibBitmap* bitmap, uint32_t value, const RECT* inside, int wantInside) {
    SIZE size;
    int x, y, count = 0;
    DibBitmapGetBitmapSize(bitmap, &size);
    for (y = 0; y < size.cy; ++y)
        for (x = 0; x < size.cx; ++x) {
            const int in = x >= inside->left && x < inside->right && y >= inside->top && y < inside->bottom;
            if (in == wantInside && Get(bitmap, x, y) != value) ++count;
        }
    return count;
}

/* One channel of the per-pixel alpha blend: floor(s*a/255) + floor(d*(255-a)/255). */
static uint32_t Over(uint32_t s, uint32_t d, uint32_t a) {
    uint32_t out = 0xFF000000u;
    int shift;
    for (shift = 0; shift < 24; shift += 8) {
        /* Each product is divided on its own, so both fractions are dropped separately. For
           0x80FF0000 over 0xFF808080 with a = 128, red is 128 + floor(128 * 127 / 255) = 128 + 63
           = 191 and green and blue are 63, giving 0xFFBF3F3F. Rounding the sum once could differ
           by one and fail the exact comparisons. */
        const uint32_t c = ((s >> shift) & 0xFF) * a / 255 + ((d >> shift) & 0xFF) * (255 - a) / 255;
        out |= c << shift;
    }
    return out;
}

/* The first two checks compare what the library reports at run time with the header this program
   was compiled against, so a header and shared library of different versions are noticed here. The
   last one ties the packed number to its three parts. */
static void TestVersion(void) {
    CHECK(DibGetVersion() == DIBMODULE_VERSION);
    CHECK(strcmp(DibGetVersionString(), DIBMODULE_VERSION_STRING) == 0);
    CHECK(DIBMODULE_VERSION ==
          ((DIBMODULE_VERSION_MAJOR << 16) | (DIBMODULE_VERSION_MINOR << 8) | DIBMODULE_VERSION_PATCH));
}

/* Follows one object through its states: empty, created, freed, refused, created again and
   detached. DibBitmapIsFailed is 1 in each state without a section, and the object can be created
   again from there. */
static void TestBitmapObject(void) {
    DibBitmap* b = DibBitmapNew();
    DibBitmap* copy = DibBitmapNew();
    SIZE size = {7, 7};
    HBITMAP handle;
    CHECK(b != NULL && copy != NULL);
    CHECK(DibBitmapIsFailed(b) == 1);
    CHECK(DibBitmapGetHandle(b) == NULL && DibBitmapGetDibData(b) == NULL && DibBitmapGetWriteDibData(b) == NULL);
    CHECK(DibBitmapGetDibByteSize(b) == 0);
    /* The size is preset to 7 x 7 to show that a refused query leaves the caller's structure alone
       instead of zeroing it. */
    CHECK(DibBitmapGetBitmapSize(b, &size) == 0 && size.cx == 7 && size.cy == 7);

    CHECK(DibBitmapCreate(b, 3, 2) == 1);
    CHECK(DibBitmapIsFailed(b) == 0 && DibBitmapGetHandle(b) != NULL);
    CHECK(DibBitmapGetBitmapSize(b, &size) == 1 && size.cx == 3 && size.cy == 2);
    /* 3 * 2 pixels of 4 bytes each. */
    CHECK(DibBitmapGetDibByteSize(b) == 24);
    CHECK(DibBitmapGetDibData(b) == DibBitmapGetWriteDibData(b));
    CHECK(DibBitmapGetBitmapSize(b, NULL) == 0);

    CHECK(DibBitmapHasAlphaChannel(b) == 0);
    /* Any non-zero value turns the flag on, and it is read back as 1, not as the 5 passed in. */
    DibBitmapSetAlpha(b, 5);
    CHECK(DibBitmapHasAlphaChannel(b) == 1);

    /* CloneFrom: a 32-bit copy of any bitmap handle, here another bitmap's section. */
    *Pixel(b, 2, 1) = 0x80112233u;
    DibBitmapCloneFrom(copy, DibBitmapGetHandle(b));
    CHECK(SameImage(copy, b));
    /* Cloning from a null handle does not keep the earlier copy: the target ends up empty. */
    DibBitmapCloneFrom(copy, NULL);
    CHECK(DibBitmapIsFailed(copy) == 1);

    /* Free keeps the object and its alpha flag; a refused size leaves it empty. */
    DibBitmapFree(b);
    CHECK(DibBitmapIsFailed(b) == 1 && DibBitmapHasAlphaChannel(b) == 1);
    CHECK(DibBitmapCreate(b, 0, 4) == 0 && DibBitmapIsFailed(b) == 1);
    /* 40000 * 40000 * 4 is 6 400 000 000 bytes, more than a 32-bit byte count can express, so the
       size must be refused before anything is computed from it. */
    CHECK(DibBitmapCreate(b, 40000, 40000) == 0 && DibBitmapIsFailed(b) == 1);

    /* Detach hands the section to whoever took the handle: it stays valid and is ours to delete. */
    CHECK(DibBitmapCreate(b, 2, 2) == 1);
    /* The handle has to be fetched before the detach, since the object no longer knows it
       afterwards. */
    handle = DibBitmapGetHandle(b);
    DibBitmapDetach(b);
    CHECK(DibBitmapIsFailed(b) == 1);
    /* A successful DeleteObject shows that the detach left the section alive. Deleting b below
       must then not touch it again. */
    CHECK(DeleteObject(handle) != 0);

    DibBitmapDelete(b);
    DibBitmapDelete(copy);
}

/* A null bitmap object anywhere gives the failure result and touches nothing. */
static void TestNullObjects(void) {
    RECT r = {0, 0, 2, 2};
    SIZE size = {0, 0};
    /* The one valid bitmap in this test. It stands in for the other argument of each call, and its
       pixels are checked at the end to show that no refused call wrote to it. */
    DibBitmap* t = Make(2, 2, 0x11223344u);
    CHECK(DibBitmapIsFailed(NULL) == 1 && DibBitmapGetHandle(NULL) == NULL && DibBitmapGetDibData(NULL) == NULL);
    CHECK(DibBitmapGetWriteDibData(NULL) == NULL && DibBitmapGetDibByteSize(NULL) == 0);
    CHECK(DibBitmapGetBitmapSize(NULL, &size) == 0 && DibBitmapHasAlphaChannel(NULL) == 0);
    CHECK(DibBitmapCreate(NULL, 2, 2) == 0);
    DibBitmapFree(NULL);
    DibBitmapDetach(NULL);
    DibBitmapCloneFrom(NULL, DibBitmapGetHandle(t));
    DibBitmapSetAlpha(NULL, 1);
    DibBitmapDelete(NULL);

    CHECK(DibDrawTo(t, NULL, 0, 0) == 0 && DibDrawTo(NULL, t, 0, 0) == 0);
    CHECK(DibDrawToSize(t, NULL, 0, 0, 1, 1) == 0 && DibDrawToRect(t, t, 0, 0, NULL) == 0);
    CHECK(DibAlphaDrawTo(t, NULL, 0, 0) == 0 && DibAlphaDrawToSize(NULL, t, 0, 0, 1, 1) == 0);
    CHECK(DibAlphaDrawToRect(t, t, 0, 0, NULL) == 0 && DibAlphaBlendDrawTo(t, NULL, 0, 0, &r, 9) == 0);
    CHECK(DibCloneTo(NULL, t) == 0 && DibGrayTo(t, NULL) == 0);
    CHECK(DibStretchDrawTo(t, NULL, &r, &r) == 0 && DibStretchDrawTo(t, t, NULL, &r) == 0);
    CHECK(DibTransparentDrawTo(NULL, t, 0, 0, &r, 0) == 0 && DibTransparentDrawToRect(t, NULL, &r, &r, 0) == 0);
    CHECK(DibGenerateDib(NULL, t, &r, &r, 4, 4) == 0 && DibGenerateDib(t, t, NULL, &r, 4, 4) == 0);
    CHECK(DibTileDrawTo(t, t, &r, NULL) == 0);
    CHECK(DibDrawToDC(NULL, NULL, 0, 0) == 0 && DibDrawDibToDC(NULL, NULL, 0, 0) == 0);
    CHECK(DibDrawRectToDC(NULL, NULL, &r, 0, 0) == 0 && DibStretchDrawToDC(NULL, t, NULL, &r) == 0);
    CHECK(DibTransparentDrawToDC(NULL, NULL, &r, &r, 0) == 0);
    /* The null refusals name the function and the argument. */
    DibClearLastError();
    CHECK(DibTileDrawTo(t, t, &r, NULL) == 0 && DibGetLastError() == DIB_ERROR_INVALID_ARGUMENT);
    CHECK(strstr(DibErrorMessage(), "DibTileDrawTo") != NULL && strstr(DibErrorMessage(), "tile") != NULL);
    DibClearLastError();
    CHECK(DibDrawTo(NULL, t, 0, 0) == 0 && DibGetLastError() == DIB_ERROR_INVALID_ARGUMENT);
    {
        DibBitmap* e = DibBitmapNew();
        DibClearLastError();
        /* One object is refused twice for different reasons: a zero width is an invalid argument,
           while five readable bytes that match no image format are a separate error. */
        CHECK(DibBitmapCreate(e, 0, 3) == 0 && DibGetLastError() == DIB_ERROR_INVALID_ARGUMENT);
        CHECK(DibLoadImageAs32FromMemory("hello", 5, e) == 0 && DibGetLastError() == DIB_ERROR_NOT_AN_IMAGE);
        DibBitmapDelete(e);
    }
    DibFillColor(NULL, &r, 0);
    DibFrameRect(t, NULL, 0);
    DibDrawInvert(NULL, &r, 0);
    CHECK(DibLoadAs32(NULL, t) == 0 && DibLoadAs32FromMemory(NULL, 0, t) == 0);
    DibSave(NULL, L"never-written.bmp");
    CHECK(Get(t, 0, 0) == 0x11223344u && Get(t, 1, 1) == 0x11223344u);
    DibBitmapDelete(t);
}

static void TestCompositing(void) {
    /* Two opaque colours and two translucent ones, with alpha 0x80 and 0x40, so that plain copies
       and blends give different pixels. */
    const uint32_t a = 0xFF0000FFu, b = 0xFF00FF00u, c = 0x80FF0000u, d = 0x40102030u, back = 0xFF808080u;
    RECT second = {1, 0, 2, 1};
    DibBitmap* s = Make(2, 2, 0);
    DibBitmap* t = Make(4, 4, back);
    DibBitmap* u = DibBitmapNew();
    *Pixel(s, 0, 0) = a;
    *Pixel(s, 1, 0) = b;
    *Pixel(s, 0, 1) = c;
    *Pixel(s, 1, 1) = d;

    CHECK(DibDrawTo(t, s, 1, 1) == 1);
    /* DibDrawTo copies all 32 bits: c and d arrive with their own alpha and are not blended with
       the background. */
    CHECK(Get(t, 1, 1) == a && Get(t, 2, 1) == b && Get(t, 1, 2) == c && Get(t, 2, 2) == d && Get(t, 0, 0) == back);
    /* The 1 x 1 size limits the copy to the top-left source pixel. */
    CHECK(DibDrawToSize(t, s, 3, 3, 1, 1) == 1 && Get(t, 3, 3) == a);
    /* The rectangle selects source pixel (1, 0), which lands at the target position itself, not
       one to the right of it. */
    CHECK(DibDrawToRect(t, s, 0, 3, &second) == 1 && Get(t, 0, 3) == b && Get(t, 1, 3) == back);
    CHECK(DibDrawTo(t, s, 4, 0) == 0);  /* clipped away on the right */
    CHECK(DibDrawTo(t, s, -5, 0) == 1); /* wholly left: true, nothing written */

    /* The copies above changed the target, and a blend depends on what lies beneath, so the alpha
       checks start from a fresh background. */
    DibBitmapDelete(t);
    t = Make(4, 4, back);
    CHECK(DibAlphaDrawTo(t, s, 0, 0) == 1);
    CHECK(Get(t, 0, 1) == Over(c, back, 0x80) && Get(t, 1, 1) == Over(d, back, 0x40) && Get(t, 0, 0) == a);
    /* One column of two rows is drawn: (2, 3) receives c blended, while (3, 2), beside the column,
       keeps the background. */
    CHECK(DibAlphaDrawToSize(t, s, 2, 2, 1, 2) == 1 && Get(t, 2, 3) == Over(c, back, 0x80) && Get(t, 3, 2) == back);
    CHECK(DibAlphaDrawToRect(t, s, 3, 0, &second) == 1 && Get(t, 3, 0) == b);
    CHECK(DibAlphaDrawTo(t, s, 4, 0) == 0); /* clipped away */

    /* Opacities are clamped: below 0 leaves the target, above 255 copies the colour with alpha 255. */
    CHECK(DibAlphaBlendDrawTo(t, s, 2, 0, &second, -4) == 1 && Get(t, 2, 0) == back);
    CHECK(DibAlphaBlendDrawTo(t, s, 2, 0, &second, 300) == 1 && Get(t, 2, 0) == b);
    CHECK(DibAlphaBlendDrawTo(t, s, 0, 3, &second, 51) == 1);
    /* Opacity 51 is a fifth of 255. The background gives floor(128 * 204 / 255) = 102 per channel
       and the green source adds 255 * 51 / 255 = 51, so the pixel is 0xFF669966. */
    CHECK(Get(t, 0, 3) ==
          (0xFF000000u | 0x80u * 204 / 255 | (0x80u * 204 / 255 + 0xFFu * 51 / 255) << 8 | (0x80u * 204 / 255) << 16));

    CHECK(DibCloneTo(u, s) == 1 && SameImage(u, s));
    CHECK(DibGrayTo(u, s) == 1);
    /* Gray is the plain mean of the three channels, with alpha kept: 255 / 3 = 85 = 0x55 for a
       single full channel, and (0x10 + 0x20 + 0x30) / 3 = 0x20 for d. */
    CHECK(Get(u, 0, 0) == 0xFF555555u && Get(u, 0, 1) == 0x80555555u && Get(u, 1, 1) == 0x40202020u);

    DibBitmapDelete(s);
    DibBitmapDelete(t);
    DibBitmapDelete(u);
}

static void TestFillsAndCopiesThroughTheGraphicsServices(void) {
    const uint32_t white = 0xFFFFFFFFu, key = 0x00FF00FFu, blue = 0xFF0000FFu;
    RECT all = {0, 0, 6, 6}, inner = {1, 1, 5, 5}, one = {0, 0, 1, 1}, pair = {0, 0, 2, 1}, big = {0, 0, 6, 6};
    RECT dest = {2, 2, 6, 4};
    DibBitmap* t = Make(6, 6, white);
    DibBitmap* s = Make(2, 1, key);
    *Pixel(s, 1, 0) = blue;

    DibFillColor(t, &inner, RGB(10, 20, 30));
    /* RGB() keeps red in the low byte while a pixel keeps it in bits 16 to 23, so 10, 20, 30
       becomes 0x0A141E. The fill also leaves alpha at 0. Pixel (4, 4) is the last one inside, as
       the edge at 5 is exclusive. */
    CHECK(Get(t, 1, 1) == 0x000A141Eu && Get(t, 4, 4) == 0x000A141Eu && Get(t, 0, 0) == white);
    DibFrameRect(t, &all, RGB(1, 2, 3));
    /* The frame is one pixel wide, so (1, 1) still holds the fill. */
    CHECK(Get(t, 0, 0) == 0x00010203u && Get(t, 5, 3) == 0x00010203u && Get(t, 1, 1) == 0x000A141Eu);
    DibDrawInvert(t, &inner, 0x00FFFFFFu);
    /* Inverting is an XOR with the colour: 0x0A141E ^ 0xFFFFFF = 0xF5EBE1. Doing it a second time
       restores the original. Alpha is masked out because only the colour is being checked. */
    CHECK((Get(t, 2, 2) & 0x00FFFFFFu) == 0x00F5EBE1u && Get(t, 0, 0) == 0x00010203u);
    DibDrawInvert(t, &inner, 0x00FFFFFFu);
    CHECK((Get(t, 2, 2) & 0x00FFFFFFu) == 0x000A141Eu);

    /* The source rectangle holds only the first pixel, so the whole target must take its colour
       and nothing of the blue neighbour. */
    CHECK(DibStretchDrawTo(t, s, &big, &one) == 1);
    CHECK((Get(t, 0, 0) & 0x00FFFFFFu) == 0x00FF00FFu && (Get(t, 5, 5) & 0x00FFFFFFu) == 0x00FF00FFu);

    DibFillColor(t, &all, RGB(255, 255, 255));
    CHECK(DibTransparentDrawTo(t, s, 3, 0, &pair, RGB(255, 0, 255)) == 1);
    /* The pixel equal to the key colour is skipped and leaves the white at (3, 0), while the blue
       one is drawn at (4, 0). */
    CHECK((Get(t, 3, 0) & 0x00FFFFFFu) == 0x00FFFFFFu && (Get(t, 4, 0) & 0x00FFFFFFu) == 0x000000FFu);
    CHECK(DibTransparentDrawToRect(t, s, &dest, &pair, RGB(255, 0, 255)) == 1);
    /* Two source pixels over a 4 x 2 target are doubled: columns 2 and 3 come from the key and
       stay white, columns 4 and 5 turn blue. */
    CHECK((Get(t, 2, 2) & 0x00FFFFFFu) == 0x00FFFFFFu && (Get(t, 5, 3) & 0x00FFFFFFu) == 0x000000FFu);
    CHECK(DibTransparentDrawTo(t, t, 0, 0, &pair, 0) == 0); /* one bitmap as both */

    DibBitmapDelete(s);
    DibBitmapDelete(t);
}

/* Glyph shapes depend on the fonts and the rasterizer, so no exact pixels are compared. Each case
   asks only that something changed inside the allowed rectangle and nothing outside it, and starts
   on a new white bitmap so that earlier text cannot count. */
static void TestText(void) {
    const uint32_t white = 0xFFFFFFFFu;
    RECT box = {4, 4, 60, 28}, clip = {4, 4, 12, 28};
    const UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"DejaVu Sans");
    DibBitmap* t = Make(64, 32, white);
    CHECK(font != NULL);

    CHECK(DibDrawText(t, L"Hello", &box, format) == 1);
    CHECK(CountNot(t, white, &box, 1) > 0 && CountNot(t, white, &box, 0) == 0);
    DibBitmapDelete(t);

    t = Make(64, 32, white);
    /* The layout uses box, passed last, while drawing is limited to clip, which covers only its
       first 8 columns. The text is therefore cut off at x = 12 rather than laid out in the
       narrower space. */
    CHECK(DibDrawTextClip(t, L"Hello", &clip, format, &box) == 1);
    CHECK(CountNot(t, white, &clip, 1) > 0 && CountNot(t, white, &clip, 0) == 0);
    DibBitmapDelete(t);

    t = Make(64, 32, white);
    CHECK(DibDrawTextEx(t, L"Hello", &box, format, font, RGB(255, 0, 0)) == 1);
    CHECK(CountNot(t, white, &box, 1) > 0 && CountNot(t, white, &box, 0) == 0);
    CHECK(Get(t, 0, 0) == white);
    DibBitmapDelete(t);

    t = Make(64, 32, white);
    CHECK(DibDrawTextExClip(t, L"Hello", &clip, format, &box, font, RGB(0, 0, 255)) == 1);
    CHECK(CountNot(t, white, &clip, 1) > 0 && CountNot(t, white, &clip, 0) == 0);
    DibBitmapDelete(t);

    /* With a background colour the cell behind the text is painted: far more pixels change. */
    t = Make(64, 32, white);
    /* The text is white like the target, so the black that appears must come from the painted cell
       and not from the glyphs. */
    CHECK(DibDrawTextExBk(t, L"Hi", &box, format, font, RGB(255, 255, 255), RGB(0, 0, 0)) == 1);
    CHECK(CountNot(t, white, &box, 1) > 40 && CountNot(t, white, &box, 0) == 0);
    DibBitmapDelete(t);

    t = Make(64, 32, white);
    CHECK(DibDrawTextExClipBk(t, L"Hi", &clip, format, &box, font, RGB(255, 255, 255), RGB(0, 0, 0)) == 1);
    CHECK(CountNot(t, white, &clip, 1) > 40 && CountNot(t, white, &clip, 0) == 0);
    DibBitmapDelete(t);

    DeleteObject(font);
}

/* Output to a DC of the caller's: a memory DC with another bitmap's section selected into it. */
static void TestDeviceContext(void) {
    const uint32_t back = 0xFF000000u, red = 0xFFFF0000u, key = 0x0000FF00u;
    RECT dest = {2, 0, 3, 1}, scaled = {0, 2, 4, 4}, whole = {0, 0, 2, 1}, keyed = {2, 1, 4, 2};
    DibBitmap* canvas = Make(4, 4, back);
    DibBitmap* s = Make(2, 1, red);
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old;
    CHECK(dc != NULL);
    /* While the canvas section is selected, drawing to the DC changes the very memory that Get
       reads. The previous object is kept because it has to be selected back before the canvas is
       deleted. */
    old = SelectObject(dc, DibBitmapGetHandle(canvas));
    CHECK(old != NULL);
    *Pixel(s, 0, 0) = key;

    CHECK(DibDrawToDC(dc, s, 0, 0) == 1);
    /* GDI may queue drawing calls, so the queue is flushed before the section's memory is read
       directly. The same holds after each draw below. */
    GdiFlush();
    CHECK(Get(canvas, 0, 0) == key && Get(canvas, 1, 0) == red);
    CHECK(DibDrawDibToDC(dc, s, 0, 1) == 1);
    GdiFlush();
    CHECK((Get(canvas, 1, 1) & 0x00FFFFFFu) == 0x00FF0000u);
    CHECK(DibDrawRectToDC(dc, s, &dest, 1, 0) == 1);
    GdiFlush();
    /* The rectangle is one pixel wide and the source starts at (1, 0), so only the red pixel is
       copied and (3, 0) stays black. */
    CHECK(Get(canvas, 2, 0) == red && Get(canvas, 3, 0) == back);
    CHECK(DibStretchDrawToDC(dc, s, &scaled, &whole) == 1);
    GdiFlush();
    /* The 2 x 1 source is doubled into the bottom two rows, with the key colour on the left half
       and red on the right. */
    CHECK((Get(canvas, 0, 3) & 0x00FFFFFFu) == (key & 0x00FFFFFFu) && (Get(canvas, 3, 3) & 0x00FFFFFFu) == 0x00FF0000u);
    CHECK(DibTransparentDrawToDC(dc, s, &keyed, &whole, RGB(0, 255, 0)) == 1);
    GdiFlush();
    /* RGB(0, 255, 0) matches the first source pixel, so the still black canvas shows at (2, 1).
       Red is drawn beside it. */
    CHECK((Get(canvas, 2, 1) & 0x00FFFFFFu) == 0 && (Get(canvas, 3, 1) & 0x00FFFFFFu) == 0x00FF0000u);

    /* A bitmap that is still selected into a DC cannot be deleted, so it is deselected first, then
       the DC goes, then the bitmaps. */
    SelectObject(dc, old);
    DeleteDC(dc);
    DibBitmapDelete(s);
    DibBitmapDelete(canvas);
}

static void TestLayouts(void) {
    RECT outer = {0, 0, 4, 4}, center = {1, 1, 3, 3}, area = {0, 0, 5, 5}, tile = {0, 0, 2, 2};
    DibBitmap* s = Make(4, 4, 0xFF00FF00u);
    DibBitmap* t = DibBitmapNew();
    SIZE size;
    *Pixel(s, 0, 0) = 0xFF0000FFu;
    *Pixel(s, 3, 3) = 0xFFFF0000u;

    /* The centre from 1 to 3 in a 4 x 4 source leaves margins of one pixel. The call creates the
       empty target at 10 x 7. The marked corners must land on its corners unscaled, and the middle
       takes the green centre. */
    CHECK(DibGenerateDib(t, s, &outer, &center, 10, 7) == 1);
    CHECK(DibBitmapGetBitmapSize(t, &size) == 1 && size.cx == 10 && size.cy == 7);
    CHECK(Get(t, 0, 0) == 0xFF0000FFu && Get(t, 9, 6) == 0xFFFF0000u && (Get(t, 5, 3) & 0xFFFFFFu) == 0x00FF00u);
    CHECK(DibGenerateDib(t, t, &outer, &center, 10, 7) == 0);

    DibBitmapDelete(t);
    t = Make(5, 5, 0);
    CHECK(DibTileDrawTo(t, s, &area, &tile) == 1);
    /* The tile repeats every 2 pixels, so target (x, y) shows source (x % 2, y % 2). Pixel (4, 4)
       shows (0, 0), although only part of the last tile fits in the 5 x 5 area. */
    CHECK(Get(t, 0, 0) == 0xFF0000FFu && Get(t, 2, 2) == 0xFF0000FFu && Get(t, 4, 4) == 0xFF0000FFu);
    CHECK(Get(t, 1, 1) == 0xFF00FF00u && Get(t, 3, 4) == 0xFF00FF00u);
    CHECK(DibTileDrawTo(t, t, &area, &tile) == 0);

    DibBitmapDelete(s);
    DibBitmapDelete(t);
}

/* The tests below write into the current folder and remove their files, so it must be writable.
   Here a saved file is read back by name, then its raw bytes are reused for the memory forms. */
static void TestBmpFiles(void) {
    const wchar_t* path = L"capi-test.bmp";
    static const char notBmp[] = "BMnot a bitmap at all, far too short";
    DibBitmap* s = Make(3, 2, 0x80402010u);
    DibBitmap* t = DibBitmapNew();
    DibBitmap* m = Make(1, 1, 0x01020304u);
    char bytes[256];
    size_t count = 0;
    FILE* file;
    *Pixel(s, 2, 1) = 0xFFFFFFFFu;

    DibSave(s, path);
    /* The alpha flag was not set on s, so the flag on t comes from loading: the stored pixels
       carry alpha values. */
    CHECK(DibLoadAs32(path, t) == 1 && SameImage(t, s) && DibBitmapHasAlphaChannel(t) == 1);
    /* A failed load keeps the image the target already holds. The memory loads below make the same
       check with the one-pixel m. */
    CHECK(DibLoadAs32(L"capi-test-missing.bmp", t) == 0 && SameImage(t, s));

    file = fopen("capi-test.bmp", "rb");
    CHECK(file != NULL);
    if (file) {
        count = fread(bytes, 1, sizeof bytes, file);
        fclose(file);
    }
    /* 14 bytes of file header, 40 of info header and 3 * 2 * 4 = 24 of pixels. The rows need no
       padding at 32 bits per pixel. */
    CHECK(count == 54 + 24);
    /* The data begins with the right two-letter signature, so the refusal has to come from
       checking the rest of the header. */
    CHECK(DibLoadAs32FromMemory(notBmp, (int)sizeof notBmp, m) == 0 && Get(m, 0, 0) == 0x01020304u);
    CHECK(DibLoadAs32FromMemory(bytes, -1, m) == 0 && Get(m, 0, 0) == 0x01020304u);
    CHECK(DibLoadAs32FromMemory(bytes, (int)count, m) == 1 && SameImage(m, s));
    {
        DibFileInfo info, untouched;
        /* The structure is filled with a non-zero pattern, so a field expected to be 0, such as
           topDown or pngBitDepth, passes only if the call really wrote it. The copy serves to show
           that a failed call leaves the structure unchanged. */
        memset(&info, 0x7E, sizeof info);
        untouched = info;
        CHECK(DibGetImageInfo(path, &info) == 1 && info.format == DIB_FORMAT_BMP && info.width == 3 &&
              info.height == 2 && info.bitsPerPixel == 32 && info.topDown == 0 && info.alpha == 1 &&
              info.bmpHeaderKind == DIB_BMP_HEADER_INFO && info.bmpHeaderSize == 40 && info.bmpPixelOffset == 54);
        memset(&info, 0x7E, sizeof info);
        CHECK(DibGetImageInfoFromMemory(bytes, (int)count, &info) == 1 && info.width == 3 && info.pngBitDepth == 0);
        memset(&info, 0x7E, sizeof info);
        CHECK(DibGetImageInfoFromMemory(notBmp, (int)sizeof notBmp, &info) == 0 &&
              memcmp(&info, &untouched, sizeof info) == 0 && DibGetLastError() != DIB_ERROR_NONE);
        CHECK(DibGetImageInfo(path, NULL) == 0 && DibGetLastError() == DIB_ERROR_INVALID_ARGUMENT);
    }
    remove("capi-test.bmp");

    DibBitmapDelete(s);
    DibBitmapDelete(t);
    DibBitmapDelete(m);
}

static void TestPngFiles(void) {
    const wchar_t* path = L"capi-test.png";
    DibBitmap* s = Make(4, 3, 0x80402010u);
    DibBitmap* t = DibBitmapNew();
    DibBitmap* m = Make(1, 1, 0x01020304u);
    char png[4096];
    int size;
    *Pixel(s, 3, 2) = 0x00FFFFFFu;
    /* The pixel set above is fully transparent but white. SameImage compares its colour too, so
       saving and loading must not clear colours hidden by zero alpha. */
    DibBitmapSetAlpha(s, 1);

    CHECK(DibSavePng(s, path, 6) == 1);
    CHECK(DibLoadPngAs32(path, t) == 1 && SameImage(t, s) && DibBitmapHasAlphaChannel(t) == 1);
    /* The general loader must recognise the format from the same file without being told that it
       is PNG. */
    CHECK(DibLoadImageAs32(path, t) == 1 && SameImage(t, s));
    CHECK(DibLoadPngAs32(L"capi-test-missing.png", t) == 0 && SameImage(t, s));
    remove("capi-test.png");
    CHECK(DibSavePng(NULL, path, 6) == 0 && DibSavePngToMemory(NULL, png, (int)sizeof png, 6) == 0);

    /* Asked with no room, the size is told and nothing written; then written whole. */
    size = DibSavePngToMemory(s, NULL, 0, 9);
    CHECK(size > 8 && size <= (int)sizeof png);
    /* A PNG starts with byte 0x89, so a zero that is still there after the next call shows that
       nothing was written, even with the buffer just one byte too small. */
    png[0] = 0;
    CHECK(DibSavePngToMemory(s, png, size - 1, 9) == size && png[0] == 0);
    CHECK(DibSavePngToMemory(s, png, (int)sizeof png, 9) == size && png[1] == 'P');
    /* Losing only the last byte is enough for a refusal, and m must keep its old pixel. */
    CHECK(DibLoadPngAs32FromMemory(png, size - 1, m) == 0 && Get(m, 0, 0) == 0x01020304u);
    CHECK(DibLoadPngAs32FromMemory(png, size, m) == 1 && SameImage(m, s));
    CHECK(DibLoadImageAs32FromMemory(png, size, t) == 1 && SameImage(t, s));

    DibBitmapDelete(s);
    DibBitmapDelete(t);
    DibBitmapDelete(m);
}

/* The U8 forms: a UTF-8 name (café) saved and read through them, and read again through the wide form. */
static void TestNarrowPaths(void) {
    const char* bmp = "capi-caf\xC3\xA9.bmp";
    const char* png = "capi-caf\xC3\xA9.png";
    DibBitmap* s = Make(3, 2, 0x80402010u);
    DibBitmap* t = DibBitmapNew();
    DibBitmapSetAlpha(s, 1);

    CHECK(DibSaveBmpU8(s, bmp) == 1);
    CHECK(DibLoadAs32U8(bmp, t) == 1 && SameImage(t, s));
    /* The target is emptied before each following load, so that a match cannot be left over from
       the previous one. */
    DibBitmapFree(t);
    /* U+00E9 is C3 A9 in UTF-8, so both spellings must reach the same file. */
    CHECK(DibLoadAs32(L"capi-caf\u00e9.bmp", t) == 1 && SameImage(t, s));
    CHECK(DibSavePngU8(s, png, 6) == 1);
    DibBitmapFree(t);
    CHECK(DibLoadPngAs32U8(png, t) == 1 && SameImage(t, s));
    DibBitmapFree(t);
    CHECK(DibLoadImageAs32U8(png, t) == 1 && SameImage(t, s));
    DibClearLastError();
    CHECK(DibLoadImageAs32U8(NULL, t) == 0 && DibGetLastError() == DIB_ERROR_INVALID_ARGUMENT);
    DibClearLastError();
    CHECK(DibLoadImageAs32U8("capi-missing-\xC3\xA9.png", t) == 0 && DibGetLastError() == DIB_ERROR_FILE_NOT_FOUND);
    /* DibSaveU8 returns nothing, so its refusal can be seen only through the last error. */
    DibSaveU8(s, NULL);
    CHECK(DibGetLastError() == DIB_ERROR_INVALID_ARGUMENT);
#ifdef _WIN32
    /* Byte 0xFF never occurs in valid UTF-8, so this name cannot be converted to a wide one. The
       check is limited to Windows. */
    CHECK(DibSaveBmpU8(s, "capi-\xFF.bmp") == 0 && DibGetLastError() == DIB_ERROR_INVALID_ARGUMENT);
    /* The narrow remove would read the bytes in the system code page and miss the file. On other
       systems the bytes are the name itself. */
    _wremove(L"capi-caf\u00e9.bmp");
    _wremove(L"capi-caf\u00e9.png");
#else
    remove(bmp);
    remove(png);
#endif
    DibBitmapDelete(s);
    DibBitmapDelete(t);
}

/* ==== Alpha that survives drawing ==== */
static void TestAlpha(void) {
    DibBitmap* b = Make(4, 2, 0x00000000u);
    DibBitmap* empty = DibBitmapNew();
    RECT left = {0, 0, 2, 2};
    RECT whole = {0, 0, 4, 2};
    /* A null rectangle means the whole bitmap, so the last pixel is checked. */
    CHECK(DibFillArgb(b, NULL, 0x80FF0000u) == 1 && Get(b, 3, 1) == 0x80FF0000u);
    /* Blue at alpha 128 over red at alpha 128 gives an alpha of 128 + 128 * 127 / 255 = 191.75,
       rounded to 0xC0. Dividing the colours by that alpha gives blue 255 * 128 / 191.75 = 170 =
       0xAA and red 255 * 63.75 / 191.75 = 85 = 0x55. */
    CHECK(DibFillOver(b, &left, 0x800000FFu) == 1 && Get(b, 0, 0) == 0xC05500AAu && Get(b, 2, 0) == 0x80FF0000u);
    /* In a bitmap two rows high, each pixel belongs to the frame, so (1, 1) is covered as well. */
    CHECK(DibFrameArgb(b, &whole, 0xFF000000u) == 1 && Get(b, 1, 1) == 0xFF000000u);
    CHECK(DibFrameOver(b, &whole, 0x00FFFFFFu) == 1 && Get(b, 1, 1) == 0xFF000000u);
    CHECK(DibSetAlphaRect(b, NULL, 0x10) == 1 && Get(b, 1, 1) == 0x10000000u);
    /* Alpha out of range is refused here, whereas DibAlphaBlendDrawTo clamps an opacity of 300. */
    CHECK(DibSetAlphaRect(b, NULL, 300) == 0 && DibGetLastError() == DIB_ERROR_INVALID_ARGUMENT);
    CHECK(DibMakeOpaque(b, NULL) == 1 && Get(b, 1, 1) == 0xFF000000u);
    /* With alpha 128, the channels 255, 128 and 64 become 128, 64 and 32, rounded to nearest.
       Going back, 64 * 255 / 128 = 127.5 rounds up to 128, so this colour survives the round trip
       exactly. */
    CHECK(DibFillArgb(b, NULL, 0x80FF8040u) == 1 && DibPremultiply(b, NULL) == 1 && Get(b, 0, 0) == 0x80804020u);
    CHECK(DibUnpremultiply(b, NULL) == 1 && Get(b, 0, 0) == 0x80FF8040u);
    CHECK(DibFillOver(empty, NULL, 0xFF000000u) == 0 && DibGetLastError() == DIB_ERROR_INVALID_ARGUMENT);
    CHECK(DibAlphaBlendToDC(NULL, b, NULL, &whole, 255) == 0 && DibGetLastError() == DIB_ERROR_INVALID_ARGUMENT);
    /* A null font is accepted, but null text is refused below. */
    CHECK(DibDrawTextOver(b, L"A", &whole, 0, NULL, 0xFF000000u) == 1);
    CHECK(DibDrawTextOverClip(b, L"A", &left, 0, &whole, NULL, 0xFF000000u) == 1);
    CHECK(DibDrawTextOver(b, NULL, &whole, 0, NULL, 0xFF000000u) == 0);
    DibBitmapDelete(b);
    DibBitmapDelete(empty);
}

/* Scaling for any display scale: a smooth enlargement worked by hand, a nine-grid with target margins
 * and a tiling with an origin, and the refusals of the C forms. */
static void TestScaling(void) {
    DibBitmap* s = Make(2, 1, 0xFF000000u);
    DibBitmap* t = Make(4, 1, 0);
    const RECT src = {0, 0, 2, 1}, dest = {0, 0, 4, 1}, tile = {0, 0, 2, 1}, area = {0, 0, 4, 1};
    DibNineGridOptions o = {1, 0, 1, 0, DIB_FILL_REPEAT, DIB_FILL_STRETCH, 0, DIB_SAMPLING_NEAREST};
    *Pixel(s, 1, 0) = 0xFFFFFFFFu;
    /* Target pixel 1 has its centre at 1.5 / 2 = 0.75 in the source, a quarter of the way from the
       black centre at 0.5 to the white one at 1.5. Pixel 2 is three quarters of the way. The outer
       two lie beyond the source centres and take the edge colours. */
    CHECK(DibScaleDrawTo(t, s, &dest, &src, DIB_SAMPLING_SMOOTH) == 1);
    /* 255 / 4 = 63.75 and 3 * 255 / 4 = 191.25, rounded. */
    CHECK(Get(t, 0, 0) == 0xFF000000u && Get(t, 1, 0) == 0xFF404040u && Get(t, 2, 0) == 0xFFBFBFBFu &&
          Get(t, 3, 0) == 0xFFFFFFFFu);
    CHECK(DibScaleDrawTo(t, s, &dest, &src, 7) == 0 && DibGetLastError() == 1);
    CHECK(DibScaleDrawTo(t, s, NULL, &src, DIB_SAMPLING_SMOOTH) == 0);
    CHECK(DibScaleDrawTo(t, t, &dest, &src, DIB_SAMPLING_SMOOTH) == 0);
    /* Margins of one pixel each and no centre: the corners stretched over halves. */
    CHECK(DibDrawNineGrid(t, s, &dest, &src, &(RECT){1, 0, 1, 1}, &o) == 1);
    o.left = 2;
    o.right = 2;
    CHECK(DibDrawNineGrid(t, s, &dest, &src, &(RECT){1, 0, 1, 1}, &o) == 1);
    /* With target margins of 2, each one-pixel source margin fills half of the four pixels, black
       on the left and white on the right. */
    CHECK(Get(t, 0, 0) == 0xFF000000u && Get(t, 1, 0) == 0xFF000000u && Get(t, 2, 0) == 0xFFFFFFFFu);
    o.fillX = 9;
    /* An unknown fill mode is refused even though the centre is empty and there is nothing to
       fill. */
    CHECK(DibDrawNineGrid(t, s, &dest, &src, &(RECT){1, 0, 1, 1}, &o) == 0 && DibGetLastError() == 1);
    CHECK(DibDrawNineGrid(t, s, &dest, &src, &(RECT){1, 0, 1, 1}, NULL) == 0);
    /* The pattern anchored at x = 1: white, black, white, black. */
    CHECK(DibTileDrawToAt(t, s, &area, &tile, 1, 0) == 1);
    CHECK(Get(t, 0, 0) == 0xFFFFFFFFu && Get(t, 1, 0) == 0xFF000000u && Get(t, 2, 0) == 0xFFFFFFFFu);
    CHECK(DibTileDrawToAt(t, s, NULL, &tile, 1, 0) == 0);
    DibBitmapDelete(s);
    DibBitmapDelete(t);
}

/* Each test makes and deletes its own bitmaps, so they share only the failure count and the
   library's last error. All of them run even after failures, unless Make ends the program. */
int main(void) {
    TestVersion();
    TestBitmapObject();
    TestNullObjects();
    TestCompositing();
    TestFillsAndCopiesThroughTheGraphicsServices();
    TestText();
    TestDeviceContext();
    TestLayouts();
    TestBmpFiles();
    TestPngFiles();
    TestNarrowPaths();
    TestAlpha();
    TestScaling();
    if (g_failures) {
        fprintf(stderr, "%d check(s) failed\n", g_failures);
        return 1;
    }
    printf("C interface: all checks passed\n");
    return 0;
}
