// The object model of softgdi: handles, device contexts, bitmaps and DIB sections, DC attributes,
// rectangle helpers and clip regions. Every call validates its handles: a null, deleted, stale or
// wrong-kind handle makes it fail the way Windows fails (null, 0, FALSE or CLR_INVALID).
#pragma once

#include <softgdi/types.h>

// Object types, as GetObjectType reports them.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

// Bitmaps.
#define BI_RGB 0
#define DIB_RGB_COLORS 0

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Region complexity and SelectClipRgn results.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

// Error codes used by softgdi.
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87

#ifdef __cplusplus
extern "C" {
#endif

SOFTGDI_API DWORD WINAPI GetLastError(void);
SOFTGDI_API void WINAPI SetLastError(DWORD code);

// Device contexts.
SOFTGDI_API HDC WINAPI GetDC(HWND hwnd);
SOFTGDI_API int WINAPI ReleaseDC(HWND hwnd, HDC hdc);
SOFTGDI_API HDC WINAPI CreateCompatibleDC(HDC hdc);
SOFTGDI_API BOOL WINAPI DeleteDC(HDC hdc);
SOFTGDI_API BOOL WINAPI GdiFlush(void);

// Objects.
SOFTGDI_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ obj);
SOFTGDI_API BOOL WINAPI DeleteObject(HGDIOBJ obj);
SOFTGDI_API HGDIOBJ WINAPI GetStockObject(int index);
SOFTGDI_API DWORD WINAPI GetObjectType(HGDIOBJ obj);
SOFTGDI_API int WINAPI GetObjectW(HANDLE obj, int size, LPVOID out);
SOFTGDI_API HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);

// Bitmaps.
SOFTGDI_API HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                            DWORD offset);
SOFTGDI_API HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
SOFTGDI_API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height);
// Copies the bitmap's pixels into a 32-bit BI_RGB image described by info (bits null with biBitCount 0:
// fills in the header of the bitmap's own format and returns its height). The requested image's top row
// is the bitmap's top row; its scan lines count from its own bottom row, a top-down one's too, and the
// buffer takes the lines start .. start + min(lines, height - start) - 1 in the requested order. Lines
// past the bitmap's bottom are written as zeros. Returns the lines copied from the bitmap, 1 for an empty
// band (no lines, or a start past the requested image's last line: nothing written), 0 for a bad call;
// biSizeImage is set to the whole requested image's bytes.
SOFTGDI_API int WINAPI GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
                                 UINT usage);

// Attributes.
SOFTGDI_API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
SOFTGDI_API COLORREF WINAPI GetBkColor(HDC hdc);
SOFTGDI_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
SOFTGDI_API COLORREF WINAPI GetTextColor(HDC hdc);
SOFTGDI_API int WINAPI SetBkMode(HDC hdc, int mode);
SOFTGDI_API int WINAPI GetBkMode(HDC hdc);
SOFTGDI_API int WINAPI SetStretchBltMode(HDC hdc, int mode);
SOFTGDI_API int WINAPI GetStretchBltMode(HDC hdc);

// Rectangles.
SOFTGDI_API BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom);
SOFTGDI_API BOOL WINAPI SetRectEmpty(LPRECT rect);
SOFTGDI_API BOOL WINAPI IsRectEmpty(const RECT* rect);
SOFTGDI_API BOOL WINAPI EqualRect(const RECT* a, const RECT* b);
SOFTGDI_API BOOL WINAPI IntersectRect(LPRECT out, const RECT* a, const RECT* b);
SOFTGDI_API BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);

// Regions (rectangular).
SOFTGDI_API HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
SOFTGDI_API HRGN WINAPI CreateRectRgnIndirect(const RECT* rect);
SOFTGDI_API int WINAPI SelectClipRgn(HDC hdc, HRGN region);
SOFTGDI_API int WINAPI GetClipBox(HDC hdc, LPRECT rect);
SOFTGDI_API int WINAPI GetClipRgn(HDC hdc, HRGN region);
SOFTGDI_API int WINAPI GetRgnBox(HRGN region, LPRECT rect);

#ifdef __cplusplus
}
#endif
