// The C interface: each function forwards to the C++ operation of the same name. Nothing may unwind into
// a C caller (or through a foreign language's frames), so every call goes through NoThrow, which turns any
// exception into the function's failure result.
#include "DibModuleC.h"

#include "DibModule.h"
#include "core/NoThrow.h"
#include "errors/LastError.h"

#include <initializer_list>

// The handle is the C++ object itself, wrapped so that C sees an incomplete struct type.
struct DibBitmap {
    // The wrapper holds the C++ object by value, so the handle's lifetime is the image's: creating
    // a DibBitmap constructs the image and deleting it runs the image's destructor. Code below
    // reaches the object through this member and not by casting the handle, so adding another
    // member beside it would not break the conversions.
    DibNS::CDibBitmap image;
};

namespace {

using DibNS::CDibDrawAction;
using DibNS::CDibLoader;

// The bool operations: 1 for true, 0 for false or for anything thrown.
template <typename Call>
int Bool(Call call) noexcept {
    // The first argument is the value returned when the call throws. The conditional turns bool
    // into exactly 1 or 0, so C callers may compare with 1. The lambdas passed in capture by
    // reference, which works because they run before this function returns, while the exported
    // function's parameters still exist.
    return DibNS::NoThrow(0, [&] { return call() ? 1 : 0; });
}

// For operations that give the caller no result. Like Bool, it has to stand outside the extern "C"
// blocks, because a template cannot have C linkage.
template <typename Call>
void Void(Call call) noexcept {
    // The catch must take everything: the function is noexcept, so an exception that got past it
    // would end the process through std::terminate. A caught exception stops here, and this
    // wrapper itself records no error for it.
    try {
        call();
    } catch (...) {}
}

// A pointer argument and its name, for the null refusals.
struct Arg {
    // Held as const void* so that handles, SIZE and RECT pointers fit in one list. It is only
    // compared with null, not read through.
    const void* pointer;
    // The parameter's name as it should appear in the message, so it has to be kept in step when a
    // parameter is renamed.
    const char* name;
};

// True when every pointer is given; otherwise records InvalidArgument naming the function and the first null one.
bool Given(const char* function, std::initializer_list<Arg> args) noexcept {
    // The list order decides which name is reported. DibDrawToRect with a target but neither
    // source nor srcRect lists target, source, srcRect, so it records "DibDrawToRect: null source"
    // and stops there; srcRect is not mentioned.
    for (const Arg& arg : args) {
        if (arg.pointer) continue;
        DibNS::SetLastDibError(DibNS::DibError::InvalidArgument, "%s: null %s", function, arg.name);
        return false;
    }
    // When nothing is null the recorded error is left as it was. This check does not clear an
    // earlier failure.
    return true;
}

// Turns a handle into the pointer the C++ operations take, mapping null to null. Functions that do
// not call Given first therefore pass a null handle on as a null image, and the C++ operation
// decides what to do with it. Taking the member's address without the test would dereference a
// null handle.
DibNS::CDibBitmap* Image(DibBitmap* bitmap) { return bitmap ? &bitmap->image : nullptr; }
// The const overload keeps a source handle const through to the C++ call. Passing a const handle
// where a target is expected then fails to compile.
const DibNS::CDibBitmap* Image(const DibBitmap* bitmap) { return bitmap ? &bitmap->image : nullptr; }

}  // namespace

extern "C" {

// The version functions and the error getters below have no failure result of their own and
// forward directly, without a wrapper.
uint32_t DIBMODULE_CALL DibGetVersion(void) { return DibNS::GetLibraryVersion(); }
const char* DIBMODULE_CALL DibGetVersionString(void) { return DibNS::GetLibraryVersionString(); }

// --- Failures ------------------------------------------------------------------------------------------

int DIBMODULE_CALL DibGetLastError(void) { return static_cast<int>(DibNS::GetLastDibError()); }
const char* DIBMODULE_CALL DibErrorMessage(void) { return DibNS::GetLastDibErrorMessage(); }
uint32_t DIBMODULE_CALL DibGetLastSystemError(void) { return DibNS::GetLastDibSystemError(); }
void DIBMODULE_CALL DibClearLastError(void) { DibNS::ClearLastDibError(); }

// --- Bitmaps --------------------------------------------------------------------------------------------

DibBitmap* DIBMODULE_CALL DibBitmapNew(void) {
    // The result type is named because a bare nullptr does not say which pointer type is meant. A
    // failed allocation or a throwing constructor gives null. The caller owns the handle and must
    // pass it to DibBitmapDelete once; the image inside has no size until an operation gives it
    // one.
    return DibNS::NoThrow<DibBitmap*>(nullptr, [] { return new DibBitmap(); });
}

void DIBMODULE_CALL DibBitmapDelete(DibBitmap* bitmap) {
    // Deleting null does nothing, so a handle from a failed DibBitmapNew can be passed here. This
    // ends the handle itself, unlike DibBitmapFree, which works on the image and leaves the handle
    // valid for further calls.
    Void([&] { delete bitmap; });
}

int DIBMODULE_CALL DibBitmapCreate(DibBitmap* bitmap, int width, int height) {
    // The refusal comes before the wrapper, so a null handle returns 0 with InvalidArgument
    // recorded, and Create is not reached.
    if (!Given("DibBitmapCreate", {{bitmap, "bitmap"}})) return 0;
    return Bool([&] { return bitmap && bitmap->image.Create(width, height); });
}

void DIBMODULE_CALL DibBitmapFree(DibBitmap* bitmap) {
    Void([&] {
        // A null handle is skipped without recording an error, as in DibBitmapDetach,
        // DibBitmapCloneFrom and DibBitmapSetAlpha. These functions return nothing, so the caller
        // cannot tell the skipped call from a completed one.
        if (bitmap) bitmap->image.Free();
    });
}

void DIBMODULE_CALL DibBitmapDetach(DibBitmap* bitmap) {
    Void([&] {
        if (bitmap) bitmap->image.Detach();
    });
}

void DIBMODULE_CALL DibBitmapCloneFrom(DibBitmap* bitmap, HBITMAP source) {
    Void([&] {
        if (bitmap) bitmap->image.CloneFrom(source);
    });
}

int DIBMODULE_CALL DibBitmapIsFailed(const DibBitmap* bitmap) {
    // A null handle counts as failed and gives 1, the reverse of the other queries, where null
    // gives 0. The result of DibBitmapNew can thus be tested here without a separate null check.
    return Bool([&] { return !bitmap || bitmap->image.IsFailed(); });
}

HBITMAP DIBMODULE_CALL DibBitmapGetHandle(const DibBitmap* bitmap) {
    // Null stands for both a null handle and an exception, and nothing is recorded here for the
    // null handle.
    return DibNS::NoThrow<HBITMAP>(nullptr, [&] { return bitmap ? bitmap->image.GetHandle() : nullptr; });
}

const void* DIBMODULE_CALL DibBitmapGetDibData(const DibBitmap* bitmap) {
    return DibNS::NoThrow<const void*>(nullptr, [&] { return bitmap ? bitmap->image.GetDibData() : nullptr; });
}

void* DIBMODULE_CALL DibBitmapGetWriteDibData(DibBitmap* bitmap) {
    // This one needs a non-const handle, while DibBitmapGetDibData accepts a const one and returns
    // a pointer to const. Code that only reads should use the other, as the two call different C++
    // methods.
    return DibNS::NoThrow<void*>(nullptr, [&] { return bitmap ? bitmap->image.GetWriteDibData() : nullptr; });
}

int DIBMODULE_CALL DibBitmapGetDibByteSize(const DibBitmap* bitmap) {
    // A null handle gives 0 bytes, so a loop bounded by this size does not touch the null pointer
    // that the data getters return for the same handle.
    return DibNS::NoThrow(0, [&] { return bitmap ? bitmap->image.GetDibByteSize() : 0; });
}

int DIBMODULE_CALL DibBitmapGetBitmapSize(const DibBitmap* bitmap, SIZE* size) {
    // Both pointers are required here because the size is handed on as a reference, and forming
    // one from a null pointer would be undefined behaviour.
    if (!Given("DibBitmapGetBitmapSize", {{bitmap, "bitmap"}, {size, "size"}})) return 0;
    return Bool([&] { return bitmap && size && bitmap->image.GetBitmapSize(*size); });
}

int DIBMODULE_CALL DibBitmapHasAlphaChannel(const DibBitmap* bitmap) {
    return Bool([&] { return bitmap && bitmap->image.HasAlphaChannel(); });
}

void DIBMODULE_CALL DibBitmapSetAlpha(DibBitmap* bitmap, int alpha) {
    Void([&] {
        // C callers pass an int, and any non-zero value, such as 2 or -1, switches alpha on.
        // Comparing with 1 instead would turn those callers' requests into off.
        if (bitmap) bitmap->image.SetAlpha(alpha != 0);
    });
}

void DIBMODULE_CALL DibSetSectionCacheLimits(int maxSections, int64_t maxBytes) {
    // The section cache functions call static members of CDibBitmap, so they take no handle and
    // their settings belong to no single bitmap.
    DibNS::CDibBitmap::SetSectionCacheLimits(maxSections, maxBytes);
}
void DIBMODULE_CALL DibGetSectionCacheState(int* maxSections, int64_t* maxBytes, int* cachedSections,
                                            int64_t* cachedBytes) {
    DibNS::CDibBitmap::GetSectionCacheState(maxSections, maxBytes, cachedSections, cachedBytes);
}
void DIBMODULE_CALL DibReleaseCachedSections(void) { DibNS::CDibBitmap::ReleaseCachedSections(); }

// --- In-memory compositing ------------------------------------------------------------------------------

int DIBMODULE_CALL DibDrawTo(DibBitmap* target, const DibBitmap* source, int x, int y) {
    // Target comes before source in all the bitmap-to-bitmap calls. Both are DibBitmap pointers,
    // so swapping two non-const handles compiles and draws in the wrong direction.
    if (!Given("DibDrawTo", {{target, "target"}, {source, "source"}})) return 0;
    return Bool([&] { return CDibDrawAction::DrawTo(Image(target), Image(source), x, y); });
}

int DIBMODULE_CALL DibDrawToSize(DibBitmap* target, const DibBitmap* source, int x, int y, int cx, int cy) {
    if (!Given("DibDrawToSize", {{target, "target"}, {source, "source"}})) return 0;
    // C has no overloading, so the Size and Rect suffixes stand for overloads of one C++ name.
    // Here the six arguments ending in two ints pick the overload with a size, while DibDrawToRect
    // passes a RECT pointer and gets another. Changing a parameter's type can silently select a
    // different one.
    return Bool([&] { return CDibDrawAction::DrawTo(Image(target), Image(source), x, y, cx, cy); });
}

int DIBMODULE_CALL DibDrawToRect(DibBitmap* target, const DibBitmap* source, int x, int y, const RECT* srcRect) {
    if (!Given("DibDrawToRect", {{target, "target"}, {source, "source"}, {srcRect, "srcRect"}})) return 0;
    // The rectangle goes on as a pointer, since this overload takes one. The null test above is a
    // rule of the C interface and not needed to form the call.
    return Bool([&] { return CDibDrawAction::DrawTo(Image(target), Image(source), x, y, srcRect); });
}

int DIBMODULE_CALL DibAlphaDrawTo(DibBitmap* target, const DibBitmap* source, int x, int y) {
    if (!Given("DibAlphaDrawTo", {{target, "target"}, {source, "source"}})) return 0;
    return Bool([&] { return CDibDrawAction::AlphaDrawTo(Image(target), Image(source), x, y); });
}

int DIBMODULE_CALL DibAlphaDrawToSize(DibBitmap* target, const DibBitmap* source, int x, int y, int cx, int cy) {
    if (!Given("DibAlphaDrawToSize", {{target, "target"}, {source, "source"}})) return 0;
    return Bool([&] { return CDibDrawAction::AlphaDrawTo(Image(target), Image(source), x, y, cx, cy); });
}

int DIBMODULE_CALL DibAlphaDrawToRect(DibBitmap* target, const DibBitmap* source, int x, int y, const RECT* srcRect) {
    if (!Given("DibAlphaDrawToRect", {{target, "target"}, {source, "source"}, {srcRect, "srcRect"}})) return 0;
    return Bool([&] { return CDibDrawAction::AlphaDrawTo(Image(target), Image(source), x, y, srcRect); });
}

int DIBMODULE_CALL DibAlphaBlendDrawTo(DibBitmap* target, const DibBitmap* source, int x, int y, const RECT* srcRect,
                                       int opacity) {
    if (!Given("DibAlphaBlendDrawTo", {{target, "target"}, {source, "source"}, {srcRect, "srcRect"}})) return 0;
    // The opacity is passed on unchanged. No range is applied at this level, so a caller's value
    // reaches AlphaBlendDrawTo exactly as given.
    return Bool([&] { return CDibDrawAction::AlphaBlendDrawTo(Image(target), Image(source), x, y, srcRect, opacity); });
}

int DIBMODULE_CALL DibCloneTo(DibBitmap* target, const DibBitmap* source) {
    if (!Given("DibCloneTo", {{target, "target"}, {source, "source"}})) return 0;
    return Bool([&] { return CDibDrawAction::CloneTo(Image(target), Image(source)); });
}

int DIBMODULE_CALL DibGrayTo(DibBitmap* target, const DibBitmap* source) {
    if (!Given("DibGrayTo", {{target, "target"}, {source, "source"}})) return 0;
    return Bool([&] { return CDibDrawAction::GrayTo(Image(target), Image(source)); });
}

// --- Output to a device context -------------------------------------------------------------------------

int DIBMODULE_CALL DibDrawToDC(HDC hdc, const DibBitmap* bitmap, int x, int y) {
    // Only the bitmap is checked here; the device context goes to the C++ call as it came.
    if (!Given("DibDrawToDC", {{bitmap, "bitmap"}})) return 0;
    return Bool([&] { return CDibDrawAction::DrawToDC(hdc, Image(bitmap), x, y); });
}

int DIBMODULE_CALL DibDrawDibToDC(HDC hdc, const DibBitmap* bitmap, int x, int y) {
    if (!Given("DibDrawDibToDC", {{bitmap, "bitmap"}})) return 0;
    return Bool([&] { return CDibDrawAction::DrawDibToDC(hdc, Image(bitmap), x, y); });
}

int DIBMODULE_CALL DibDrawRectToDC(HDC hdc, const DibBitmap* bitmap, const RECT* destRect, int srcX, int srcY) {
    if (!Given("DibDrawRectToDC", {{bitmap, "bitmap"}, {destRect, "destRect"}})) return 0;
    return Bool([&] { return CDibDrawAction::DrawRectToDC(hdc, Image(bitmap), destRect, srcX, srcY); });
}

int DIBMODULE_CALL DibStretchDrawToDC(HDC hdc, const DibBitmap* bitmap, const RECT* destRect, const RECT* srcRect) {
    if (!Given("DibStretchDrawToDC", {{destRect, "destRect"}, {srcRect, "srcRect"}})) return 0;
    return Bool([&] {
        return destRect && srcRect && CDibDrawAction::StretchDrawToDC(hdc, Image(bitmap), *destRect, *srcRect);
    });
}

int DIBMODULE_CALL DibTransparentDrawToDC(HDC hdc, const DibBitmap* bitmap, const RECT* destRect, const RECT* srcRect,
                                          COLORREF colorKey) {
    // All three pointers are checked in one list, so the message names the exact one that was
    // null, with the bitmap tested before the rectangles.
    if (!Given("DibTransparentDrawToDC", {{bitmap, "bitmap"}, {destRect, "destRect"}, {srcRect, "srcRect"}})) return 0;
    return Bool([&] { return CDibDrawAction::TransparentDrawToDC(hdc, Image(bitmap), destRect, srcRect, colorKey); });
}

// --- Stretched and colour-keyed copies between bitmaps --------------------------------------------------

int DIBMODULE_CALL DibStretchDrawTo(DibBitmap* target, const DibBitmap* source, const RECT* destRect,
                                    const RECT* srcRect) {
    if (!Given("DibStretchDrawTo",
               {{target, "target"}, {source, "source"}, {destRect, "destRect"}, {srcRect, "srcRect"}}))
        return 0;
    return Bool([&] {
        // StretchDrawTo takes the rectangles by reference, so they are dereferenced at this point
        // and have to be known non-null before it. The colour-keyed copies below hand on the
        // pointers themselves.
        return destRect && srcRect && CDibDrawAction::StretchDrawTo(Image(target), Image(source), *destRect, *srcRect);
    });
}

int DIBMODULE_CALL DibTransparentDrawTo(DibBitmap* target, const DibBitmap* source, int x, int y, const RECT* srcRect,
                                        COLORREF colorKey) {
    if (!Given("DibTransparentDrawTo", {{target, "target"}, {source, "source"}, {srcRect, "srcRect"}})) return 0;
    // The position form passes six arguments and the rectangle form below passes five. That count,
    // together with the types, selects between the two TransparentDrawTo overloads.
    return Bool(
        [&] { return CDibDrawAction::TransparentDrawTo(Image(target), Image(source), x, y, srcRect, colorKey); });
}

int DIBMODULE_CALL DibTransparentDrawToRect(DibBitmap* target, const DibBitmap* source, const RECT* destRect,
                                            const RECT* srcRect, COLORREF colorKey) {
    if (!Given("DibTransparentDrawToRect",
               {{target, "target"}, {source, "source"}, {destRect, "destRect"}, {srcRect, "srcRect"}}))
        return 0;
    return Bool(
        [&] { return CDibDrawAction::TransparentDrawTo(Image(target), Image(source), destRect, srcRect, colorKey); });
}

// --- Fills, frames and inversion ------------------------------------------------------------------------

void DIBMODULE_CALL DibFillColor(DibBitmap* target, const RECT* rect, COLORREF color) {
    // The fills, the frame and the inversion do no checking here: a null target or rectangle
    // reaches the C++ operation as null. The colour is a COLORREF, with red in the lowest byte, so
    // 0x000000FF is red.
    Void([&] { CDibDrawAction::FillColor(Image(target), rect, color); });
}

void DIBMODULE_CALL DibFrameRect(DibBitmap* target, const RECT* rect, COLORREF color) {
    Void([&] { CDibDrawAction::FrameRect(Image(target), rect, color); });
}

void DIBMODULE_CALL DibDrawInvert(DibBitmap* target, const RECT* rect, COLORREF color) {
    Void([&] { CDibDrawAction::DrawInvert(Image(target), rect, color); });
}

// --- Text -----------------------------------------------------------------------------------------------

int DIBMODULE_CALL DibDrawText(DibBitmap* target, const wchar_t* text, const RECT* rect, UINT format) {
    // Neither the text nor the rectangle is tested here, and a null handle arrives as a null
    // image. Any refusal comes from the C++ operation and is returned as 0.
    return Bool([&] { return CDibDrawAction::DrawTextW(Image(target), text, rect, format); });
}

int DIBMODULE_CALL DibDrawTextClip(DibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                                   const RECT* rect) {
    // The clip rectangle takes the place that the text rectangle has in DibDrawText, and the text
    // rectangle moves behind the format. Both are const RECT pointers, so the compiler does not
    // notice when they are exchanged.
    return Bool([&] { return CDibDrawAction::DrawTextW(Image(target), text, clipRect, format, rect); });
}

int DIBMODULE_CALL DibDrawTextEx(DibBitmap* target, const wchar_t* text, const RECT* rect, UINT format, HFONT font,
                                 COLORREF textColor) {
    return Bool([&] { return CDibDrawAction::DrawTextExW(Image(target), text, rect, format, font, textColor); });
}

int DIBMODULE_CALL DibDrawTextExClip(DibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                                     const RECT* rect, HFONT font, COLORREF textColor) {
    // This call and the one in DibDrawTextExBk both pass seven arguments to DrawTextExW. The type
    // of the fifth decides between them: a RECT pointer here, a font there. Keep these parameters
    // typed, because an untyped null in that place could not tell the overloads apart.
    return Bool(
        [&] { return CDibDrawAction::DrawTextExW(Image(target), text, clipRect, format, rect, font, textColor); });
}

int DIBMODULE_CALL DibDrawTextExBk(DibBitmap* target, const wchar_t* text, const RECT* rect, UINT format, HFONT font,
                                   COLORREF textColor, COLORREF bkColor) {
    return Bool(
        [&] { return CDibDrawAction::DrawTextExW(Image(target), text, rect, format, font, textColor, bkColor); });
}

int DIBMODULE_CALL DibDrawTextExClipBk(DibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                                       const RECT* rect, HFONT font, COLORREF textColor, COLORREF bkColor) {
    return Bool([&] {
        return CDibDrawAction::DrawTextExW(Image(target), text, clipRect, format, rect, font, textColor, bkColor);
    });
}

// --- Layouts --------------------------------------------------------------------------------------------

int DIBMODULE_CALL DibGenerateDib(DibBitmap* target, const DibBitmap* source, const RECT* outer, const RECT* center,
                                  int width, int height) {
    if (!Given("DibGenerateDib", {{target, "target"}, {source, "source"}, {outer, "outer"}, {center, "center"}}))
        return 0;
    return Bool([&] {
        // The && operators are evaluated left to right, so the rectangles are dereferenced only
        // after both tests have passed. GenerateDib receives them as references.
        return outer && center &&
               CDibDrawAction::GenerateDib(Image(target), Image(source), *outer, *center, width, height);
    });
}

int DIBMODULE_CALL DibTileDrawTo(DibBitmap* target, const DibBitmap* source, const RECT* area, const RECT* tile) {
    if (!Given("DibTileDrawTo", {{target, "target"}, {source, "source"}, {area, "area"}, {tile, "tile"}})) return 0;
    return Bool([&] { return area && tile && CDibDrawAction::TileDrawTo(Image(target), Image(source), *area, *tile); });
}

// --- BMP files ------------------------------------------------------------------------------------------

int DIBMODULE_CALL DibLoadAs32(const wchar_t* path, DibBitmap* target) {
    // The loaders take the target last, the savers take the bitmap first. The wide path selects
    // the wchar_t overload, and the functions with the suffix U8 further down reach the char
    // overload of the same C++ name.
    return Bool([&] { return CDibLoader::LoadAs32(path, Image(target)); });
}

int DIBMODULE_CALL DibLoadAs32FromMemory(const char* data, int size, DibBitmap* target) {
    // The size is a signed int and is passed on with the pointer unchecked, so empty or negative
    // sizes are for the C++ loader to judge.
    return Bool([&] { return CDibLoader::LoadAs32FromMemory(data, size, Image(target)); });
}

void DIBMODULE_CALL DibSave(const DibBitmap* bitmap, const wchar_t* path) {
    // No result reaches the caller from this one. DibSaveBmp calls a different C++ function and
    // does return 1 or 0, so use it when the outcome matters.
    Void([&] { CDibLoader::Save(Image(bitmap), path); });
}

int DIBMODULE_CALL DibSaveBmp(const DibBitmap* bitmap, const wchar_t* path) {
    return Bool([&] { return CDibLoader::SaveBmp(Image(bitmap), path); });
}

void DIBMODULE_CALL DibSetLimits(int64_t maxPixels, int64_t maxInputBytes) {
    CDibLoader::SetLimits(maxPixels, maxInputBytes);
}
int64_t DIBMODULE_CALL DibGetMaxImagePixels(void) { return CDibLoader::GetMaxImagePixels(); }
int64_t DIBMODULE_CALL DibGetMaxInputBytes(void) { return CDibLoader::GetMaxInputBytes(); }

int DIBMODULE_CALL DibLoadPngAs32(const wchar_t* path, DibBitmap* target) {
    return Bool([&] { return CDibLoader::LoadPngAs32(path, Image(target)); });
}

int DIBMODULE_CALL DibLoadPngAs32FromMemory(const char* data, int size, DibBitmap* target) {
    return Bool([&] { return CDibLoader::LoadPngAs32FromMemory(data, size, Image(target)); });
}

int DIBMODULE_CALL DibLoadImageAs32(const wchar_t* path, DibBitmap* target) {
    return Bool([&] { return CDibLoader::LoadImageAs32(path, Image(target)); });
}

int DIBMODULE_CALL DibLoadImageAs32FromMemory(const char* data, int size, DibBitmap* target) {
    return Bool([&] { return CDibLoader::LoadImageAs32FromMemory(data, size, Image(target)); });
}

int DIBMODULE_CALL DibSavePng(const DibBitmap* bitmap, const wchar_t* path, int compressionLevel) {
    return Bool([&] { return CDibLoader::SavePng(Image(bitmap), path, compressionLevel); });
}

int DIBMODULE_CALL DibSavePngToMemory(const DibBitmap* bitmap, void* buffer, int capacity, int compressionLevel) {
    // Starts at 0 because that is what the caller must get if the save throws: the assignment in
    // the lambda is then not carried out.
    int size = 0;
    // The result is a number and not a yes or no, so it leaves through the captured variable. Bool
    // would reduce a result of 5000 to 1.
    Void([&] { size = CDibLoader::SavePngToMemory(Image(bitmap), buffer, capacity, compressionLevel); });
    return size;
}

// --- Narrow paths: the suffix U8 --------------------------------------------------------------------------

int DIBMODULE_CALL DibLoadAs32U8(const char* path, DibBitmap* target) {
    return Bool([&] { return CDibLoader::LoadAs32(path, Image(target)); });
}

void DIBMODULE_CALL DibSaveU8(const DibBitmap* bitmap, const char* path) {
    Void([&] { CDibLoader::Save(Image(bitmap), path); });
}

int DIBMODULE_CALL DibSaveBmpU8(const DibBitmap* bitmap, const char* path) {
    return Bool([&] { return CDibLoader::SaveBmp(Image(bitmap), path); });
}

int DIBMODULE_CALL DibLoadPngAs32U8(const char* path, DibBitmap* target) {
    return Bool([&] { return CDibLoader::LoadPngAs32(path, Image(target)); });
}

int DIBMODULE_CALL DibLoadImageAs32U8(const char* path, DibBitmap* target) {
    return Bool([&] { return CDibLoader::LoadImageAs32(path, Image(target)); });
}

int DIBMODULE_CALL DibSavePngU8(const DibBitmap* bitmap, const char* path, int compressionLevel) {
    return Bool([&] { return CDibLoader::SavePng(Image(bitmap), path, compressionLevel); });
}

// --- End of the narrow paths -----------------------------------------------------------------------------
// ==== Alpha that survives drawing ============================================================
int DIBMODULE_CALL DibFillArgb(DibBitmap* target, const RECT* rect, uint32_t argb) {
    // The functions in this group take the colour as a plain 32-bit value with alpha, not as a
    // COLORREF. The two are both unsigned integers, so a COLORREF passed here compiles but is read
    // differently.
    return Bool([&] { return DibNS::CDibAlpha::FillArgb(Image(target), rect, argb); });
}

int DIBMODULE_CALL DibFillOver(DibBitmap* target, const RECT* rect, uint32_t argb) {
    return Bool([&] { return DibNS::CDibAlpha::FillOver(Image(target), rect, argb); });
}

int DIBMODULE_CALL DibFrameArgb(DibBitmap* target, const RECT* rect, uint32_t argb) {
    return Bool([&] { return DibNS::CDibAlpha::FrameArgb(Image(target), rect, argb); });
}

int DIBMODULE_CALL DibFrameOver(DibBitmap* target, const RECT* rect, uint32_t argb) {
    return Bool([&] { return DibNS::CDibAlpha::FrameOver(Image(target), rect, argb); });
}

int DIBMODULE_CALL DibSetAlphaRect(DibBitmap* target, const RECT* rect, int alpha) {
    return Bool([&] { return DibNS::CDibAlpha::SetAlphaRect(Image(target), rect, alpha); });
}

int DIBMODULE_CALL DibMakeOpaque(DibBitmap* target, const RECT* rect) {
    return Bool([&] { return DibNS::CDibAlpha::MakeOpaque(Image(target), rect); });
}

int DIBMODULE_CALL DibPremultiply(DibBitmap* target, const RECT* rect) {
    return Bool([&] { return DibNS::CDibAlpha::Premultiply(Image(target), rect); });
}

int DIBMODULE_CALL DibUnpremultiply(DibBitmap* target, const RECT* rect) {
    return Bool([&] { return DibNS::CDibAlpha::Unpremultiply(Image(target), rect); });
}

int DIBMODULE_CALL DibAlphaBlendToDC(HDC hdc, const DibBitmap* bitmap, const RECT* destRect, const RECT* srcRect,
                                     int opacity) {
    return Bool([&] {
        // The rectangles are tested before they are dereferenced for AlphaBlendToDC. The message
        // covers both and does not say which was null. Returning false from inside the lambda
        // makes Bool give 0.
        if (!destRect || !srcRect) {
            DibNS::SetLastDibError(DibNS::DibError::InvalidArgument, "DibAlphaBlendToDC: null rectangle");
            return false;
        }
        return DibNS::CDibAlpha::AlphaBlendToDC(hdc, Image(bitmap), *destRect, *srcRect, opacity);
    });
}

int DIBMODULE_CALL DibDrawTextOver(DibBitmap* target, const wchar_t* text, const RECT* rect, UINT format, HFONT font,
                                   uint32_t argb) {
    return Bool([&] { return DibNS::CDibAlpha::DrawTextOver(Image(target), text, rect, format, font, argb); });
}

int DIBMODULE_CALL DibDrawTextOverClip(DibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                                       const RECT* rect, HFONT font, uint32_t argb) {
    return Bool(
        [&] { return DibNS::CDibAlpha::DrawTextOver(Image(target), text, clipRect, format, rect, font, argb); });
}

int DIBMODULE_CALL DibShowOnLayeredWindow(HWND window, const DibBitmap* bitmap, int x, int y, int opacity) {
    return Bool([&] { return DibNS::CDibAlpha::ShowOnLayeredWindow(window, Image(bitmap), x, y, opacity); });
}

// ==== end of alpha that survives drawing ============================================================

// --- Image information ---------------------------------------------------------------------------------
namespace {

// Copies the C++ result into the C struct field by field, so the two layouts need not match. A
// field added to either has to be added here by hand. The bool members become 1 or 0, since the C
// struct carries them as numbers.
void ToC(const DibNS::DibImageInfo& in, DibFileInfo& out) {
    out.format = in.format;
    out.width = in.width;
    out.height = in.height;
    out.bitsPerPixel = in.bitsPerPixel;
    out.topDown = in.topDown ? 1 : 0;
    out.alpha = in.alpha ? 1 : 0;
    out.bmpHeaderSize = in.bmpHeaderSize;
    out.bmpHeaderKind = in.bmpHeaderKind;
    out.bmpCompression = in.bmpCompression;
    for (int i = 0; i < 4; ++i) out.bmpMasks[i] = in.bmpMasks[i];
    out.bmpPaletteSize = in.bmpPaletteSize;
    out.bmpPixelOffset = in.bmpPixelOffset;
    out.pngColorType = in.pngColorType;
    out.pngBitDepth = in.pngBitDepth;
    out.pngInterlaced = in.pngInterlaced ? 1 : 0;
}

}  // namespace

int DIBMODULE_CALL DibGetImageInfo(const wchar_t* path, DibFileInfo* info) {
    return Bool([&] {
        DibNS::DibImageInfo read{};
        // A null info is passed on as a null output so that the C++ call can refuse it. The next
        // step dereferences info, so this depends on GetImageInfo returning false for a null
        // output. On failure the function leaves here and the caller's struct keeps its old
        // contents.
        if (!CDibLoader::GetImageInfo(path, info ? &read : nullptr)) return false;
        ToC(read, *info);
        return true;
    });
}

int DIBMODULE_CALL DibGetImageInfoU8(const char* path, DibFileInfo* info) {
    return Bool([&] {
        DibNS::DibImageInfo read{};
        if (!CDibLoader::GetImageInfo(path, info ? &read : nullptr)) return false;
        ToC(read, *info);
        return true;
    });
}

int DIBMODULE_CALL DibGetImageInfoFromMemory(const char* data, int size, DibFileInfo* info) {
    return Bool([&] {
        // The result is read into a zero-initialised local first, so members the query does not
        // set have defined values when they are copied out.
        DibNS::DibImageInfo read{};
        if (!CDibLoader::GetImageInfoFromMemory(data, size, info ? &read : nullptr)) return false;
        ToC(read, *info);
        return true;
    });
}

// --- Scaling for any display scale -----------------------------------------------------------------------

}  // extern "C"

namespace {

// Records the reason and returns false, so a lambda can refuse in one return statement. The bool
// type matters: all returns of such a lambda must have the same type for it to be deduced.
bool Refuse(const char* op, const char* what) {
    DibNS::SetLastDibError(DibNS::DibError::InvalidArgument, "%s: %s", op, what);
    return false;
}

bool SamplingOf(int value, CDibDrawAction::Sampling& out) {
    // Tested before the cast, because a C caller can pass any int and an unlisted value would
    // otherwise reach the C++ code as a Sampling. On refusal out is not written. The cast requires
    // the C constants and the C++ enumerators to have equal numbers.
    if (value != DIB_SAMPLING_NEAREST && value != DIB_SAMPLING_SMOOTH) return false;
    out = static_cast<CDibDrawAction::Sampling>(value);
    return true;
}

bool FillOf(int value, CDibDrawAction::Fill& out) {
    // A range test, so it relies on the fill constants being consecutive from DIB_FILL_STRETCH to
    // DIB_FILL_ROUND. A new constant past the last one is refused until this bound is moved.
    if (value < DIB_FILL_STRETCH || value > DIB_FILL_ROUND) return false;
    out = static_cast<CDibDrawAction::Fill>(value);
    return true;
}

}  // namespace

extern "C" {

int DIBMODULE_CALL DibScaleDrawTo(DibBitmap* target, const DibBitmap* source, const RECT* destRect, const RECT* srcRect,
                                  int sampling) {
    return Bool([&] {
        CDibDrawAction::Sampling s;
        if (!destRect || !srcRect) return Refuse("DibScaleDrawTo", "null rectangle");
        // The local s has no value until SamplingOf succeeds, so this test must stay ahead of the
        // draw that reads it. With a null rectangle and a bad sampling together, the rectangle is
        // the one reported.
        if (!SamplingOf(sampling, s)) return Refuse("DibScaleDrawTo", "unknown sampling");
        return CDibDrawAction::ScaleDrawTo(Image(target), Image(source), *destRect, *srcRect, s);
    });
}

int DIBMODULE_CALL DibDrawNineGrid(DibBitmap* target, const DibBitmap* source, const RECT* destRect, const RECT* outer,
                                   const RECT* center, const DibNineGridOptions* options) {
    return Bool([&] {
        if (!destRect || !outer || !center || !options) return Refuse("DibDrawNineGrid", "null rectangle or options");
        // The C options are translated into a C++ object, so each member has to be carried over
        // here. All of them are checked before the draw call, which means that a refused option
        // leaves the target untouched.
        CDibDrawAction::NineGridOptions o;
        o.left = options->left;
        o.top = options->top;
        o.right = options->right;
        o.bottom = options->bottom;
        o.hollow = options->hollow != 0;
        // The || stops at the first bad value, so fillY may stay unconverted when fillX is
        // refused. That does no harm, as o is then discarded.
        if (!FillOf(options->fillX, o.fillX) || !FillOf(options->fillY, o.fillY))
            return Refuse("DibDrawNineGrid", "unknown fill");
        if (!SamplingOf(options->sampling, o.sampling)) return Refuse("DibDrawNineGrid", "unknown sampling");
        return CDibDrawAction::DrawNineGrid(Image(target), Image(source), *destRect, *outer, *center, o);
    });
}

int DIBMODULE_CALL DibTileDrawToAt(DibBitmap* target, const DibBitmap* source, const RECT* area, const RECT* tile,
                                   int originX, int originY) {
    return Bool([&] {
        if (!area || !tile) return Refuse("DibTileDrawToAt", "null rectangle");
        // The same C++ name as in DibTileDrawTo, with the two origin arguments choosing the longer
        // overload. The shorter function leaves the origin to the C++ side.
        return CDibDrawAction::TileDrawTo(Image(target), Image(source), *area, *tile, originX, originY);
    });
}

// --- End of scaling for any display scale ----------------------------------------------------------------

}  // extern "C"
