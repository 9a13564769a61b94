/* DibModule's C interface: the same library for C and for any compiler or language that calls C (MSVC,
 * Delphi, C#, Rust, Python's ctypes, ...). The C++ classes of DibModule.h bind only with the compiler family
 * the library was built with; these functions bind with anything.
 *
 * Every function here has the meaning and the results of the C++ operation of the same name (see
 * DibModule.h, next to each operation): a C++ `true` is 1 and `false` is 0. On top of that:
 * - no exception ever leaves a function: a failure inside (out of memory included) gives 0, a null
 *   pointer or nothing, as the function's result says;
 * - a null DibBitmap* is treated as the C++ null bitmap pointer; where the C++ operation takes a
 *   reference (a rectangle, the bitmap object of the CDibBitmap functions), a null pointer gives 0 and
 *   does nothing.
 *
 * Calling convention: __cdecl on 32-bit Windows (DIBMODULE_CALL), the only one on every other platform.
 * The DLL exports these names undecorated (DibBitmapNew, DibDrawTo, ...).
 *
 * Text and paths are wchar_t strings, null-terminated: UTF-16 on Windows, UTF-32 elsewhere. RECT, SIZE,
 * HDC, HBITMAP, HFONT and COLORREF are the platform's (windows.h, or softgdi's header off Windows).
 */
#ifndef DIBMODULE_C_H
#define DIBMODULE_C_H

#include <stddef.h>
#include <stdint.h>

#include "DibModuleVersion.h"
#include "DibPlatform.h"

#if defined(_WIN32)
#define DIBMODULE_CALL __cdecl
#else
#define DIBMODULE_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One image: an opaque handle to a CDibBitmap, made by DibBitmapNew and destroyed by DibBitmapDelete. */
typedef struct DibBitmap DibBitmap;

/* --- Version --------------------------------------------------------------------------------------- */
/* The loaded library's DIBMODULE_VERSION (0x00MMmmpp) and DIBMODULE_VERSION_STRING. */
DIBMODULE_API uint32_t DIBMODULE_CALL DibGetVersion(void);
DIBMODULE_API const char* DIBMODULE_CALL DibGetVersionString(void);

/* --- Failures -------------------------------------------------------------------------------------- */
/* Why the calling thread's last failing call failed (DibNS::GetLastDibError and its siblings): a
 * DIB_ERROR_* code, a one-line English message ("" when none), the system's error code behind it (or 0).
 * A success leaves them as they were; read them right after a call returned 0 or nothing. */
#define DIB_ERROR_NONE 0
#define DIB_ERROR_INVALID_ARGUMENT 1
#define DIB_ERROR_FILE_NOT_FOUND 2
#define DIB_ERROR_ACCESS_DENIED 3
#define DIB_ERROR_NOT_AN_IMAGE 4
#define DIB_ERROR_UNSUPPORTED 5
#define DIB_ERROR_CORRUPT 6
#define DIB_ERROR_TOO_LARGE 7
#define DIB_ERROR_OUT_OF_MEMORY 8
#define DIB_ERROR_READ_FAILED 9
#define DIB_ERROR_WRITE_FAILED 10
DIBMODULE_API int DIBMODULE_CALL DibGetLastError(void);
DIBMODULE_API const char* DIBMODULE_CALL DibErrorMessage(void);
DIBMODULE_API uint32_t DIBMODULE_CALL DibGetLastSystemError(void);
DIBMODULE_API void DIBMODULE_CALL DibClearLastError(void);

/* --- Bitmaps --------------------------------------------------------------------------------------- */
/* A new empty bitmap object (no section); null when it cannot be made. */
DIBMODULE_API DibBitmap* DIBMODULE_CALL DibBitmapNew(void);
/* Destroys the object and deletes its section (unless detached). Null is ignored. */
DIBMODULE_API void DIBMODULE_CALL DibBitmapDelete(DibBitmap* bitmap);

/* CDibBitmap::Create: a new width x height section; 0 (object empty) when none was made. */
DIBMODULE_API int DIBMODULE_CALL DibBitmapCreate(DibBitmap* bitmap, int width, int height);
/* CDibBitmap::Free: deletes the section, keeps the object, its size header and its alpha flag. */
DIBMODULE_API void DIBMODULE_CALL DibBitmapFree(DibBitmap* bitmap);
/* CDibBitmap::Detach: gives the section up without deleting it (whoever took the handle owns it). */
DIBMODULE_API void DIBMODULE_CALL DibBitmapDetach(DibBitmap* bitmap);
/* CDibBitmap::CloneFrom: a 32-bit copy of any bitmap; the object ends empty when that fails. */
DIBMODULE_API void DIBMODULE_CALL DibBitmapCloneFrom(DibBitmap* bitmap, HBITMAP source);

/* 1 when the object holds no section, and for a null object. */
DIBMODULE_API int DIBMODULE_CALL DibBitmapIsFailed(const DibBitmap* bitmap);
/* The section, lent; null when empty. */
DIBMODULE_API HBITMAP DIBMODULE_CALL DibBitmapGetHandle(const DibBitmap* bitmap);
/* The pixels (B, G, R, A bytes, bottom row first, rows width * 4 bytes apart); null when empty. */
DIBMODULE_API const void* DIBMODULE_CALL DibBitmapGetDibData(const DibBitmap* bitmap);
DIBMODULE_API void* DIBMODULE_CALL DibBitmapGetWriteDibData(DibBitmap* bitmap);
/* width * height * 4, or 0 when empty. */
DIBMODULE_API int DIBMODULE_CALL DibBitmapGetDibByteSize(const DibBitmap* bitmap);
/* 0 (size untouched) when empty or for a null pointer. */
DIBMODULE_API int DIBMODULE_CALL DibBitmapGetBitmapSize(const DibBitmap* bitmap, SIZE* size);
/* The alpha flag: caller metadata, set by the BMP reader too; no drawing operation reads it. */
DIBMODULE_API int DIBMODULE_CALL DibBitmapHasAlphaChannel(const DibBitmap* bitmap);
DIBMODULE_API void DIBMODULE_CALL DibBitmapSetAlpha(DibBitmap* bitmap, int alpha);

/* Kept sections (CDibBitmap::SetSectionCacheLimits and its siblings): released sections kept for reuse, up to
 * maxSections sections and maxBytes bytes (0 sections: none); any pointer of the state may be null. */
DIBMODULE_API void DIBMODULE_CALL DibSetSectionCacheLimits(int maxSections, int64_t maxBytes);
DIBMODULE_API void DIBMODULE_CALL DibGetSectionCacheState(int* maxSections, int64_t* maxBytes, int* cachedSections,
                                                          int64_t* cachedBytes);
DIBMODULE_API void DIBMODULE_CALL DibReleaseCachedSections(void);

/* --- In-memory compositing (CDibDrawAction) -------------------------------------------------------- */
/* DrawTo: the whole source, a cx x cy region from its top-left corner, or srcRect. */
DIBMODULE_API int DIBMODULE_CALL DibDrawTo(DibBitmap* target, const DibBitmap* source, int x, int y);
DIBMODULE_API int DIBMODULE_CALL DibDrawToSize(DibBitmap* target, const DibBitmap* source, int x, int y, int cx,
                                               int cy);
DIBMODULE_API int DIBMODULE_CALL DibDrawToRect(DibBitmap* target, const DibBitmap* source, int x, int y,
                                               const RECT* srcRect);
/* AlphaDrawTo, in the same three forms. */
DIBMODULE_API int DIBMODULE_CALL DibAlphaDrawTo(DibBitmap* target, const DibBitmap* source, int x, int y);
DIBMODULE_API int DIBMODULE_CALL DibAlphaDrawToSize(DibBitmap* target, const DibBitmap* source, int x, int y, int cx,
                                                    int cy);
DIBMODULE_API int DIBMODULE_CALL DibAlphaDrawToRect(DibBitmap* target, const DibBitmap* source, int x, int y,
                                                    const RECT* srcRect);
DIBMODULE_API int DIBMODULE_CALL DibAlphaBlendDrawTo(DibBitmap* target, const DibBitmap* source, int x, int y,
                                                     const RECT* srcRect, int opacity);
DIBMODULE_API int DIBMODULE_CALL DibCloneTo(DibBitmap* target, const DibBitmap* source);
DIBMODULE_API int DIBMODULE_CALL DibGrayTo(DibBitmap* target, const DibBitmap* source);

/* --- Output to a device context -------------------------------------------------------------------- */
DIBMODULE_API int DIBMODULE_CALL DibDrawToDC(HDC hdc, const DibBitmap* bitmap, int x, int y);
DIBMODULE_API int DIBMODULE_CALL DibDrawDibToDC(HDC hdc, const DibBitmap* bitmap, int x, int y);
DIBMODULE_API int DIBMODULE_CALL DibDrawRectToDC(HDC hdc, const DibBitmap* bitmap, const RECT* destRect, int srcX,
                                                 int srcY);
/* 0 for a null rectangle (the C++ form takes references and always gives true). */
DIBMODULE_API int DIBMODULE_CALL DibStretchDrawToDC(HDC hdc, const DibBitmap* bitmap, const RECT* destRect,
                                                    const RECT* srcRect);
DIBMODULE_API int DIBMODULE_CALL DibTransparentDrawToDC(HDC hdc, const DibBitmap* bitmap, const RECT* destRect,
                                                        const RECT* srcRect, COLORREF colorKey);

/* --- Stretched and colour-keyed copies between bitmaps --------------------------------------------- */
/* 0 also for a null rectangle. */
DIBMODULE_API int DIBMODULE_CALL DibStretchDrawTo(DibBitmap* target, const DibBitmap* source, const RECT* destRect,
                                                  const RECT* srcRect);
/* TransparentDrawTo at a point, and onto a destination rectangle. */
DIBMODULE_API int DIBMODULE_CALL DibTransparentDrawTo(DibBitmap* target, const DibBitmap* source, int x, int y,
                                                      const RECT* srcRect, COLORREF colorKey);
DIBMODULE_API int DIBMODULE_CALL DibTransparentDrawToRect(DibBitmap* target, const DibBitmap* source,
                                                          const RECT* destRect, const RECT* srcRect, COLORREF colorKey);

/* --- Fills, frames and inversion ------------------------------------------------------------------- */
DIBMODULE_API void DIBMODULE_CALL DibFillColor(DibBitmap* target, const RECT* rect, COLORREF color);
DIBMODULE_API void DIBMODULE_CALL DibFrameRect(DibBitmap* target, const RECT* rect, COLORREF color);
DIBMODULE_API void DIBMODULE_CALL DibDrawInvert(DibBitmap* target, const RECT* rect, COLORREF color);

/* --- Text ------------------------------------------------------------------------------------------ */
/* DrawTextW, and its form with a clip rectangle. */
DIBMODULE_API int DIBMODULE_CALL DibDrawText(DibBitmap* target, const wchar_t* text, const RECT* rect, UINT format);
DIBMODULE_API int DIBMODULE_CALL DibDrawTextClip(DibBitmap* target, const wchar_t* text, const RECT* clipRect,
                                                 UINT format, const RECT* rect);
/* DrawTextExW: transparent (no background), or with bkColor painted behind the text; each with or
 * without a clip rectangle. */
DIBMODULE_API int DIBMODULE_CALL DibDrawTextEx(DibBitmap* target, const wchar_t* text, const RECT* rect, UINT format,
                                               HFONT font, COLORREF textColor);
DIBMODULE_API int DIBMODULE_CALL DibDrawTextExClip(DibBitmap* target, const wchar_t* text, const RECT* clipRect,
                                                   UINT format, const RECT* rect, HFONT font, COLORREF textColor);
DIBMODULE_API int DIBMODULE_CALL DibDrawTextExBk(DibBitmap* target, const wchar_t* text, const RECT* rect, UINT format,
                                                 HFONT font, COLORREF textColor, COLORREF bkColor);
DIBMODULE_API int DIBMODULE_CALL DibDrawTextExClipBk(DibBitmap* target, const wchar_t* text, const RECT* clipRect,
                                                     UINT format, const RECT* rect, HFONT font, COLORREF textColor,
                                                     COLORREF bkColor);

/* --- Layouts --------------------------------------------------------------------------------------- */
/* 0 also for a null rectangle. */
DIBMODULE_API int DIBMODULE_CALL DibGenerateDib(DibBitmap* target, const DibBitmap* source, const RECT* outer,
                                                const RECT* center, int width, int height);
DIBMODULE_API int DIBMODULE_CALL DibTileDrawTo(DibBitmap* target, const DibBitmap* source, const RECT* area,
                                               const RECT* tile);

/* --- BMP files (CDibLoader) ------------------------------------------------------------------------ */
DIBMODULE_API int DIBMODULE_CALL DibLoadAs32(const wchar_t* path, DibBitmap* target);
DIBMODULE_API int DIBMODULE_CALL DibLoadAs32FromMemory(const char* data, int size, DibBitmap* target);
DIBMODULE_API void DIBMODULE_CALL DibSave(const DibBitmap* bitmap, const wchar_t* path);
/* CDibLoader::SaveBmp: 1 when the file was written, 0 otherwise (the reason in DibGetLastError). */
DIBMODULE_API int DIBMODULE_CALL DibSaveBmp(const DibBitmap* bitmap, const wchar_t* path);
/* The readers' limits (CDibLoader::SetLimits): pixels of a decoded image, bytes of an input; 0 or below
 * restores a default. */
DIBMODULE_API void DIBMODULE_CALL DibSetLimits(int64_t maxPixels, int64_t maxInputBytes);
DIBMODULE_API int64_t DIBMODULE_CALL DibGetMaxImagePixels(void);
DIBMODULE_API int64_t DIBMODULE_CALL DibGetMaxInputBytes(void);

/* --- PNG files, and either format by its signature (CDibLoader) ------------------------------------ */
DIBMODULE_API int DIBMODULE_CALL DibLoadPngAs32(const wchar_t* path, DibBitmap* target);
DIBMODULE_API int DIBMODULE_CALL DibLoadPngAs32FromMemory(const char* data, int size, DibBitmap* target);
DIBMODULE_API int DIBMODULE_CALL DibLoadImageAs32(const wchar_t* path, DibBitmap* target);
DIBMODULE_API int DIBMODULE_CALL DibLoadImageAs32FromMemory(const char* data, int size, DibBitmap* target);
/* compressionLevel 0 to 9 (clamped); 6 is the C++ default. */
DIBMODULE_API int DIBMODULE_CALL DibSavePng(const DibBitmap* bitmap, const wchar_t* path, int compressionLevel);
/* The PNG's size in bytes, copied to buffer only when capacity holds it; 0 on failure. */
DIBMODULE_API int DIBMODULE_CALL DibSavePngToMemory(const DibBitmap* bitmap, void* buffer, int capacity,
                                                    int compressionLevel);

/* --- Narrow paths: the suffix U8 ------------------------------------------------------------------- */
/* Every path-taking function in a form whose name ends in U8 and whose path is a const char*: UTF-8 on
 * Windows (bytes that are no UTF-8 are refused with DIB_ERROR_INVALID_ARGUMENT), the file name's bytes as
 * they are on POSIX (every name opens, also one that is no UTF-8). Results as the wide forms. */
DIBMODULE_API int DIBMODULE_CALL DibLoadAs32U8(const char* path, DibBitmap* target);
DIBMODULE_API void DIBMODULE_CALL DibSaveU8(const DibBitmap* bitmap, const char* path);
DIBMODULE_API int DIBMODULE_CALL DibSaveBmpU8(const DibBitmap* bitmap, const char* path);
DIBMODULE_API int DIBMODULE_CALL DibLoadPngAs32U8(const char* path, DibBitmap* target);
DIBMODULE_API int DIBMODULE_CALL DibLoadImageAs32U8(const char* path, DibBitmap* target);
DIBMODULE_API int DIBMODULE_CALL DibSavePngU8(const DibBitmap* bitmap, const char* path, int compressionLevel);
/* --- End of the narrow paths ----------------------------------------------------------------------- */
/* ==== Alpha that survives drawing (DibNS::CDibAlpha) ================================================ */
/* Colours with alpha are 0xAARRGGBB, the pixel as stored (bytes B, G, R, A). A null rect means the whole
 * bitmap. Each function returns 1 on success and 0 (the reason in DibGetLastError) on failure, with the
 * meaning, the formulas and the results of the CDibAlpha operation of the same name. */
DIBMODULE_API int DIBMODULE_CALL DibFillArgb(DibBitmap* target, const RECT* rect, uint32_t argb);
DIBMODULE_API int DIBMODULE_CALL DibFillOver(DibBitmap* target, const RECT* rect, uint32_t argb);
DIBMODULE_API int DIBMODULE_CALL DibFrameArgb(DibBitmap* target, const RECT* rect, uint32_t argb);
DIBMODULE_API int DIBMODULE_CALL DibFrameOver(DibBitmap* target, const RECT* rect, uint32_t argb);
DIBMODULE_API int DIBMODULE_CALL DibSetAlphaRect(DibBitmap* target, const RECT* rect, int alpha);
DIBMODULE_API int DIBMODULE_CALL DibMakeOpaque(DibBitmap* target, const RECT* rect);
DIBMODULE_API int DIBMODULE_CALL DibPremultiply(DibBitmap* target, const RECT* rect);
DIBMODULE_API int DIBMODULE_CALL DibUnpremultiply(DibBitmap* target, const RECT* rect);
/* 0 also for a null rectangle. */
DIBMODULE_API int DIBMODULE_CALL DibAlphaBlendToDC(HDC hdc, const DibBitmap* bitmap, const RECT* destRect,
                                                   const RECT* srcRect, int opacity);
/* DrawTextOver, without and with a clip rectangle. */
DIBMODULE_API int DIBMODULE_CALL DibDrawTextOver(DibBitmap* target, const wchar_t* text, const RECT* rect, UINT format,
                                                 HFONT font, uint32_t argb);
DIBMODULE_API int DIBMODULE_CALL DibDrawTextOverClip(DibBitmap* target, const wchar_t* text, const RECT* clipRect,
                                                     UINT format, const RECT* rect, HFONT font, uint32_t argb);
/* CDibAlpha::ShowOnLayeredWindow (always 0 with DIB_ERROR_UNSUPPORTED off Windows). */
DIBMODULE_API int DIBMODULE_CALL DibShowOnLayeredWindow(HWND window, const DibBitmap* bitmap, int x, int y,
                                                        int opacity);
/* ==== end of alpha that survives drawing ============================================================= */
/* --- Image information (CDibLoader::GetImageInfo) ------------------------------------------------ */
/* What the headers of a BMP or PNG say, read without the pixels; the fields of DibNS::DibImageInfo, with
 * 1 and 0 for its bools. DibGetImageInfo: 1 when filled, 0 (info untouched, reason in DibGetLastError)
 * otherwise. */
#define DIB_FORMAT_BMP 1
#define DIB_FORMAT_PNG 2
#define DIB_BMP_HEADER_CORE 1 /* 12 bytes, OS/2 1.x */
#define DIB_BMP_HEADER_OS2 2  /* 16 to 39 or 64 bytes, OS/2 2.x */
#define DIB_BMP_HEADER_INFO 3 /* 40 bytes */
#define DIB_BMP_HEADER_V2 4   /* 52 bytes */
#define DIB_BMP_HEADER_V3 5   /* 56 bytes */
#define DIB_BMP_HEADER_V4 6   /* 108 bytes */
#define DIB_BMP_HEADER_V5 7   /* 124 bytes */
typedef struct DibFileInfo {
    int32_t format; /* DIB_FORMAT_* */
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t topDown;
    int32_t alpha;
    int32_t bmpHeaderSize;
    int32_t bmpHeaderKind; /* DIB_BMP_HEADER_* */
    uint32_t bmpCompression;
    uint32_t bmpMasks[4];
    int32_t bmpPaletteSize;
    uint32_t bmpPixelOffset;
    int32_t pngColorType;
    int32_t pngBitDepth;
    int32_t pngInterlaced;
} DibFileInfo;
DIBMODULE_API int DIBMODULE_CALL DibGetImageInfo(const wchar_t* path, DibFileInfo* info);
DIBMODULE_API int DIBMODULE_CALL DibGetImageInfoFromMemory(const char* data, int size, DibFileInfo* info);
/* GetImageInfo with a narrow path (see the U8 forms above). */
DIBMODULE_API int DIBMODULE_CALL DibGetImageInfoU8(const char* path, DibFileInfo* info);

/* --- Scaling for any display scale: smooth resampling, nine-grid, tiling with an origin ------------- */
/* The C forms of CDibDrawAction::ScaleDrawTo, DrawNineGrid and TileDrawTo with an origin (their comments
 * in DibModule.h give the formulas and the rounding). 0 also for a null rectangle or options, or a
 * sampling or fill value not listed here, with the reason in DibGetLastError. */
#define DIB_SAMPLING_NEAREST 0 /* the source pixel under each centre, exact bytes */
#define DIB_SAMPLING_SMOOTH 1  /* bilinear up, area average down, on premultiplied values */
#define DIB_FILL_STRETCH 0
#define DIB_FILL_REPEAT 1
#define DIB_FILL_ROUND 2
typedef struct DibNineGridOptions {
    int left, top, right, bottom; /* margins in the target, >= 0 */
    int fillX, fillY;             /* DIB_FILL_... across (top, bottom, centre) and down (left, right, centre) */
    int hollow;                   /* nonzero: the centre cell is left untouched */
    int sampling;                 /* DIB_SAMPLING_... */
} DibNineGridOptions;
DIBMODULE_API int DIBMODULE_CALL DibScaleDrawTo(DibBitmap* target, const DibBitmap* source, const RECT* destRect,
                                                const RECT* srcRect, int sampling);
DIBMODULE_API int DIBMODULE_CALL DibDrawNineGrid(DibBitmap* target, const DibBitmap* source, const RECT* destRect,
                                                 const RECT* outer, const RECT* center,
                                                 const DibNineGridOptions* options);
DIBMODULE_API int DIBMODULE_CALL DibTileDrawToAt(DibBitmap* target, const DibBitmap* source, const RECT* area,
                                                 const RECT* tile, int originX, int originY);
/* --- End of scaling for any display scale ----------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* DIBMODULE_C_H */
