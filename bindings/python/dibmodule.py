"""DibModule's C interface (DibModuleC.h) for Python, through ctypes.

    import dibmodule
    dib = dibmodule.load()                 # or dibmodule.load("/opt/dibmodule/lib/libDibModule.so.0.3")
    screen = dib.DibBitmapNew()
    dib.DibBitmapCreate(screen, 64, 32)
    dib.DibFillColor(screen, dibmodule.RECT(0, 0, 64, 32), dibmodule.RGB(240, 240, 240))

Every function of DibModuleC.h is declared with its argument and result types (FUNCTIONS below), so ctypes
converts and checks arguments: pass a RECT (or SIZE) where the C function takes a pointer to one, a str where
it takes wchar_t text or a path, bytes for memory input. RECT is four 32-bit integers, as Windows' and
softgdi's RECT are on every platform (ctypes.wintypes.RECT uses c_long, 64 bits on Linux: wrong there).

The library is found by, in this order: the path given to load(); the DIBMODULE_LIBRARY environment variable;
a DibModule library in this file's folder; the platform's usual search by name.
"""

import ctypes
import ctypes.util
import glob
import os
import sys

__all__ = ["RECT", "SIZE", "RGB", "load", "FUNCTIONS", "LIBRARY_VERSION"]

LIBRARY_VERSION = "0.3"  # the soname's version this module was written for


class RECT(ctypes.Structure):
    """Windows' RECT: left, top, right, bottom, each a 32-bit LONG."""

    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32), ("right", ctypes.c_int32),
                ("bottom", ctypes.c_int32)]


class SIZE(ctypes.Structure):
    """Windows' SIZE: cx, cy, each a 32-bit LONG."""

    _fields_ = [("cx", ctypes.c_int32), ("cy", ctypes.c_int32)]


class DibFileInfo(ctypes.Structure):
    """What an image file's headers say (DibGetImageInfo): DibModuleC.h's DibFileInfo."""

    _fields_ = [("format", ctypes.c_int32), ("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("bitsPerPixel", ctypes.c_int32), ("topDown", ctypes.c_int32), ("alpha", ctypes.c_int32),
                ("bmpHeaderSize", ctypes.c_int32), ("bmpHeaderKind", ctypes.c_int32),
                ("bmpCompression", ctypes.c_uint32), ("bmpMasks", ctypes.c_uint32 * 4),
                ("bmpPaletteSize", ctypes.c_int32), ("bmpPixelOffset", ctypes.c_uint32),
                ("pngColorType", ctypes.c_int32), ("pngBitDepth", ctypes.c_int32), ("pngInterlaced", ctypes.c_int32)]


class DibNineGridOptions(ctypes.Structure):
    """DibDrawNineGrid's options: target margins, fill per axis, hollow centre, sampling."""

    _fields_ = [("left", ctypes.c_int), ("top", ctypes.c_int), ("right", ctypes.c_int), ("bottom", ctypes.c_int),
                ("fillX", ctypes.c_int), ("fillY", ctypes.c_int), ("hollow", ctypes.c_int), ("sampling", ctypes.c_int)]


DIB_SAMPLING_NEAREST = 0
DIB_SAMPLING_SMOOTH = 1
DIB_FILL_STRETCH = 0
DIB_FILL_REPEAT = 1
DIB_FILL_ROUND = 2


def RGB(r, g, b):
    """COLORREF of a colour, as windows.h's RGB macro: 0x00BBGGRR."""
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)


# DrawText formats (windows.h's DT_* values).
DT_TOP, DT_LEFT, DT_CENTER, DT_RIGHT, DT_VCENTER, DT_BOTTOM = 0x0, 0x0, 0x1, 0x2, 0x4, 0x8
DT_WORDBREAK, DT_SINGLELINE, DT_EXPANDTABS, DT_NOCLIP, DT_CALCRECT = 0x10, 0x20, 0x40, 0x100, 0x400
DT_NOPREFIX, DT_END_ELLIPSIS, DT_PATH_ELLIPSIS, DT_WORD_ELLIPSIS = 0x800, 0x8000, 0x4000, 0x40000

# DibGetLastError's codes (DIB_ERROR_* of DibModuleC.h).
DIB_ERROR_NONE = 0
DIB_ERROR_INVALID_ARGUMENT = 1
DIB_ERROR_FILE_NOT_FOUND = 2
DIB_ERROR_ACCESS_DENIED = 3
DIB_ERROR_NOT_AN_IMAGE = 4
DIB_ERROR_UNSUPPORTED = 5
DIB_ERROR_CORRUPT = 6
DIB_ERROR_TOO_LARGE = 7
DIB_ERROR_OUT_OF_MEMORY = 8
DIB_ERROR_READ_FAILED = 9
DIB_ERROR_WRITE_FAILED = 10
DIB_FORMAT_BMP = 1
DIB_FORMAT_PNG = 2

# The C types of DibModuleC.h.
_bitmap = ctypes.c_void_p  # DibBitmap* (opaque)
_handle = ctypes.c_void_p  # HBITMAP, HDC, HFONT
_rect = ctypes.POINTER(RECT)
_size = ctypes.POINTER(SIZE)
_text = ctypes.c_wchar_p  # const wchar_t*: UTF-16 on Windows, UTF-32 elsewhere, as ctypes' c_wchar is
_bytes = ctypes.c_char_p  # const char* data
_int, _uint, _u32, _i64 = ctypes.c_int, ctypes.c_uint, ctypes.c_uint32, ctypes.c_int64
_colour = ctypes.c_uint32  # COLORREF

# Every C function: name -> (result type, [argument types]), in DibModuleC.h's order. A new C function gets one
# line here (the test checks this table against the header).
FUNCTIONS = {
    "DibGetVersion": (_u32, []),
    "DibGetVersionString": (ctypes.c_char_p, []),
    "DibGetLastError": (_int, []),
    "DibErrorMessage": (ctypes.c_char_p, []),
    "DibGetLastSystemError": (_u32, []),
    "DibClearLastError": (None, []),
    "DibBitmapNew": (_bitmap, []),
    "DibBitmapDelete": (None, [_bitmap]),
    "DibBitmapCreate": (_int, [_bitmap, _int, _int]),
    "DibBitmapFree": (None, [_bitmap]),
    "DibBitmapDetach": (None, [_bitmap]),
    "DibBitmapCloneFrom": (None, [_bitmap, _handle]),
    "DibBitmapIsFailed": (_int, [_bitmap]),
    "DibBitmapGetHandle": (_handle, [_bitmap]),
    "DibBitmapGetDibData": (ctypes.c_void_p, [_bitmap]),
    "DibBitmapGetWriteDibData": (ctypes.c_void_p, [_bitmap]),
    "DibBitmapGetDibByteSize": (_int, [_bitmap]),
    "DibBitmapGetBitmapSize": (_int, [_bitmap, _size]),
    "DibBitmapHasAlphaChannel": (_int, [_bitmap]),
    "DibBitmapSetAlpha": (None, [_bitmap, _int]),
    "DibSetSectionCacheLimits": (None, [_int, _i64]),
    "DibGetSectionCacheState": (None, [ctypes.POINTER(_int), ctypes.POINTER(_i64), ctypes.POINTER(_int),
                                       ctypes.POINTER(_i64)]),
    "DibReleaseCachedSections": (None, []),
    "DibDrawTo": (_int, [_bitmap, _bitmap, _int, _int]),
    "DibDrawToSize": (_int, [_bitmap, _bitmap, _int, _int, _int, _int]),
    "DibDrawToRect": (_int, [_bitmap, _bitmap, _int, _int, _rect]),
    "DibAlphaDrawTo": (_int, [_bitmap, _bitmap, _int, _int]),
    "DibAlphaDrawToSize": (_int, [_bitmap, _bitmap, _int, _int, _int, _int]),
    "DibAlphaDrawToRect": (_int, [_bitmap, _bitmap, _int, _int, _rect]),
    "DibAlphaBlendDrawTo": (_int, [_bitmap, _bitmap, _int, _int, _rect, _int]),
    "DibCloneTo": (_int, [_bitmap, _bitmap]),
    "DibGrayTo": (_int, [_bitmap, _bitmap]),
    "DibDrawToDC": (_int, [_handle, _bitmap, _int, _int]),
    "DibDrawDibToDC": (_int, [_handle, _bitmap, _int, _int]),
    "DibDrawRectToDC": (_int, [_handle, _bitmap, _rect, _int, _int]),
    "DibStretchDrawToDC": (_int, [_handle, _bitmap, _rect, _rect]),
    "DibTransparentDrawToDC": (_int, [_handle, _bitmap, _rect, _rect, _colour]),
    "DibStretchDrawTo": (_int, [_bitmap, _bitmap, _rect, _rect]),
    "DibTransparentDrawTo": (_int, [_bitmap, _bitmap, _int, _int, _rect, _colour]),
    "DibTransparentDrawToRect": (_int, [_bitmap, _bitmap, _rect, _rect, _colour]),
    "DibFillColor": (None, [_bitmap, _rect, _colour]),
    "DibFrameRect": (None, [_bitmap, _rect, _colour]),
    "DibDrawInvert": (None, [_bitmap, _rect, _colour]),
    "DibDrawText": (_int, [_bitmap, _text, _rect, _uint]),
    "DibDrawTextClip": (_int, [_bitmap, _text, _rect, _uint, _rect]),
    "DibDrawTextEx": (_int, [_bitmap, _text, _rect, _uint, _handle, _colour]),
    "DibDrawTextExClip": (_int, [_bitmap, _text, _rect, _uint, _rect, _handle, _colour]),
    "DibDrawTextExBk": (_int, [_bitmap, _text, _rect, _uint, _handle, _colour, _colour]),
    "DibDrawTextExClipBk": (_int, [_bitmap, _text, _rect, _uint, _rect, _handle, _colour, _colour]),
    "DibGenerateDib": (_int, [_bitmap, _bitmap, _rect, _rect, _int, _int]),
    "DibTileDrawTo": (_int, [_bitmap, _bitmap, _rect, _rect]),
    "DibLoadAs32": (_int, [_text, _bitmap]),
    "DibLoadAs32FromMemory": (_int, [_bytes, _int, _bitmap]),
    "DibSave": (None, [_bitmap, _text]),
    "DibSaveBmp": (_int, [_bitmap, _text]),
    "DibSetLimits": (None, [_i64, _i64]),
    "DibGetMaxImagePixels": (_i64, []),
    "DibGetMaxInputBytes": (_i64, []),
    "DibLoadPngAs32": (_int, [_text, _bitmap]),
    "DibLoadPngAs32FromMemory": (_int, [_bytes, _int, _bitmap]),
    "DibLoadImageAs32": (_int, [_text, _bitmap]),
    "DibLoadImageAs32FromMemory": (_int, [_bytes, _int, _bitmap]),
    "DibSavePng": (_int, [_bitmap, _text, _int]),
    "DibSavePngToMemory": (_int, [_bitmap, ctypes.c_void_p, _int, _int]),
    # Narrow paths: bytes (os.fsencode(name) gives a file name's own bytes on POSIX, UTF-8 on Windows).
    "DibLoadAs32U8": (_int, [_bytes, _bitmap]),
    "DibSaveU8": (None, [_bitmap, _bytes]),
    "DibSaveBmpU8": (_int, [_bitmap, _bytes]),
    "DibLoadPngAs32U8": (_int, [_bytes, _bitmap]),
    "DibLoadImageAs32U8": (_int, [_bytes, _bitmap]),
    "DibSavePngU8": (_int, [_bitmap, _bytes, _int]),
    "DibGetImageInfo": (_int, [_text, ctypes.POINTER(DibFileInfo)]),
    "DibGetImageInfoFromMemory": (_int, [_bytes, _int, ctypes.POINTER(DibFileInfo)]),
    "DibGetImageInfoU8": (_int, [_bytes, ctypes.POINTER(DibFileInfo)]),
    # Alpha that survives drawing (colours 0xAARRGGBB; a null rect is the whole bitmap).
    "DibFillArgb": (_int, [_bitmap, _rect, _u32]),
    "DibFillOver": (_int, [_bitmap, _rect, _u32]),
    "DibFrameArgb": (_int, [_bitmap, _rect, _u32]),
    "DibFrameOver": (_int, [_bitmap, _rect, _u32]),
    "DibSetAlphaRect": (_int, [_bitmap, _rect, _int]),
    "DibMakeOpaque": (_int, [_bitmap, _rect]),
    "DibPremultiply": (_int, [_bitmap, _rect]),
    "DibUnpremultiply": (_int, [_bitmap, _rect]),
    "DibAlphaBlendToDC": (_int, [_handle, _bitmap, _rect, _rect, _int]),
    "DibDrawTextOver": (_int, [_bitmap, _text, _rect, _uint, _handle, _u32]),
    "DibDrawTextOverClip": (_int, [_bitmap, _text, _rect, _uint, _rect, _handle, _u32]),
    "DibShowOnLayeredWindow": (_int, [_handle, _bitmap, _int, _int, _int]),
    # Scaling for any display scale.
    "DibScaleDrawTo": (_int, [_bitmap, _bitmap, _rect, _rect, _int]),
    "DibDrawNineGrid": (_int, [_bitmap, _bitmap, _rect, _rect, _rect, ctypes.POINTER(DibNineGridOptions)]),
    "DibTileDrawToAt": (_int, [_bitmap, _bitmap, _rect, _rect, _int, _int]),
}


def _candidates():
    here = os.path.dirname(os.path.abspath(__file__))
    if sys.platform == "win32":
        patterns, name = ["DibModule.dll"], "DibModule"
    elif sys.platform == "darwin":
        patterns, name = ["libDibModule.%s*.dylib" % LIBRARY_VERSION, "libDibModule.dylib"], "DibModule"
    else:
        patterns, name = ["libDibModule.so.%s*" % LIBRARY_VERSION, "libDibModule.so"], "DibModule"
    for pattern in patterns:
        for path in sorted(glob.glob(os.path.join(glob.escape(here), pattern))):
            yield path
    if sys.platform not in ("win32", "darwin"):
        yield "libDibModule.so.%s" % LIBRARY_VERSION
    found = ctypes.util.find_library(name)
    if found:
        yield found


def load(path=None):
    """The DibModule library with every function of FUNCTIONS declared. Raises OSError when not found."""
    if path is None:
        path = os.environ.get("DIBMODULE_LIBRARY") or None
    paths = [path] if path else list(_candidates())
    errors = []
    for candidate in paths:
        try:
            lib = ctypes.CDLL(candidate)  # __cdecl on 32-bit Windows, so CDLL everywhere
        except OSError as e:
            errors.append("%s: %s" % (candidate, e))
            continue
        for name, (restype, argtypes) in FUNCTIONS.items():
            function = getattr(lib, name)
            function.restype = restype
            function.argtypes = argtypes
        return lib
    raise OSError("DibModule library not found (set DIBMODULE_LIBRARY to its path): " + "; ".join(errors))
