// softgdi's drawing layer: bit-block transfers (plain, stretched, colour-keyed), device-independent
// pixels onto a DC, solid brushes, fills, frames and opaque text backgrounds.
//
// Every call clips to the destination surface and to the DC's clip region, and reads only inside the
// source surface: a destination pixel whose source pixel lies outside the source bitmap is left as it
// was. Drawing happens on 32-bit surfaces; a DC whose bitmap has another depth (such as the 1x1
// monochrome bitmap of a new memory DC) is drawn on by no call, which then returns FALSE.
// Fills, frames and opaque backgrounds write 0 into the alpha byte; blits act on all four bytes.
#pragma once

#include <softgdi/gdi.h>

// Ternary raster operations: the high byte of the low word is the truth table over pattern,
// source and destination bits; every one of the 256 tables works, these are the named ones.
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

// ExtTextOutW options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#ifdef __cplusplus
extern "C" {
#endif

// Copies (or combines, by raster operation) a rectangle of hdcSrc into hdcDest. A negative extent
// makes the rectangle cover x + w + 1 .. x; both rectangles take the same extents, so nothing is
// mirrored. Source and destination may overlap inside one surface. FALSE for an invalid destination,
// or an invalid source when the operation reads one; TRUE otherwise, also when nothing is visible.
SOFTGDI_API BOOL WINAPI BitBlt(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int xSrc, int ySrc, DWORD rop);

// Combines the destination with the DC's brush (PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, ...).
SOFTGDI_API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);

// Scales the source rectangle onto the destination rectangle; a negative extent on one side mirrors
// that axis. Pixels are picked by the destination DC's stretch mode: COLORONCOLOR (and HALFTONE, which
// softgdi does not interpolate) drops or repeats pixels; BLACKONWHITE (the default) and WHITEONBLACK
// combine every source pixel a reduced destination pixel stands for by AND and OR. A destination
// partly outside the surface keeps the scale of the whole rectangle.
SOFTGDI_API BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                   int ySrc, int wSrc, int hSrc, DWORD rop);

// Scales like StretchBlt in COLORONCOLOR mode whatever the DC's mode, and copies every source pixel
// whose red, green and blue differ from the key's (the alpha byte takes no part in the test and is
// copied over; the key's high byte is read as CreateSolidBrush reads a colour's). Key pixels leave the
// destination unchanged. FALSE for a negative extent or an invalid DC; TRUE for a zero extent (nothing
// drawn).
SOFTGDI_API BOOL WINAPI TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                       int ySrc, int wSrc, int hSrc, UINT colorKey);

// AlphaBlend (msimg32), AC_SRC_OVER only: the source rectangle scaled onto the destination rectangle as
// COLORONCOLOR samples it, then each sampled pixel s composited over the destination pixel d. With k the
// constant alpha SourceConstantAlpha: s' = s when k = 255, otherwise every byte of s (alpha included)
// becomes (s * k + 127) / 255. With AC_SRC_ALPHA, a = the alpha byte of s'; without it, a = k and the alpha
// byte of s' is k. Each byte of d (alpha included) becomes s' + (d * (255 - a) + 127) / 255, at most 255:
// the source is taken as premultiplied, as Windows takes it. FALSE with ERROR_INVALID_PARAMETER for a
// negative extent, a source rectangle not inside the source bitmap, a BlendOp other than AC_SRC_OVER or an
// AlphaFormat other than 0 or AC_SRC_ALPHA; FALSE for an invalid DC; TRUE for a zero extent (nothing drawn).
SOFTGDI_API BOOL WINAPI AlphaBlend(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                   int ySrc, int wSrc, int hSrc, BLENDFUNCTION blend);

// Copies the rectangle (xSrc, ySrc, w, h) of a 32- or 24-bit BI_RGB image to (xDest, yDest). The source
// origin is the image's lower-left corner whatever its order, and scan lines count from its bottom row.
// bits holds the scan lines startScan .. startScan + lines - 1 only, in the image's order: a bottom-up
// buffer's row k is scan line startScan + k (up to the image's last), a top-down buffer's row k is scan
// line startScan + lines - 1 - k (for its first min(lines, height) rows). Returns, for a bottom-up
// image, the scan lines of the band up to the source rectangle's top (min(ySrc + h, startScan + rows) -
// startScan), or 0 when the rectangle misses the band's lines or the image's columns; for a top-down one
// the lines given; whether or not anything is visible on the destination. 0 when startScan lies past
// the image, or nothing could be set.
SOFTGDI_API int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                         UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                                         UINT usage);

// With ETO_OPAQUE, fills the rectangle (normalised when inverted) with the background colour.
// FIXME: glyphs are not drawn here; text reaches bitmaps through DrawTextW.
SOFTGDI_API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                                    const INT* dx);

// The colour is kept as given (GetObjectW reports it back); painting reads it as every call that takes
// a COLORREF does: bit 24 set names an entry of the default palette (PALETTEINDEX; black past its 20
// entries), any other high byte is ignored (CreateSolidBrush(0x12345678) paints 0x00785634).
SOFTGDI_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
// Fills left <= x < right, top <= y < bottom with the brush. An inverted rectangle is filled as
// right + 1 .. left, bottom + 1 .. top, as Windows does. TRUE also for an empty rectangle.
SOFTGDI_API int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// A one-pixel border along the inside of the rectangle. FALSE, drawing nothing, for an empty or
// inverted rectangle or an invalid brush.
SOFTGDI_API int WINAPI FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);

#ifdef __cplusplus
}
#endif
