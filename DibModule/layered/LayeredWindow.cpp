// Per-pixel-alpha windows: a bitmap shown on a layered window through UpdateLayeredWindow, from a
// premultiplied copy. Windows only; the software graphics build has no windows and refuses with a reason.
#include "DibModule.h"
#include "alpha/AlphaRects.h"
#include "alpha/Premultiplied.h"
#include "errors/LastError.h"
#include "gdi/BorrowedDC.h"

namespace DibNS {

// Checks its arguments, makes a premultiplied copy of the whole bitmap, selects it into a memory
// DC and hands that to the window, which moves to x, y on the screen and takes the bitmap's size.
bool CDibAlpha::ShowOnLayeredWindow(HWND window, const CDibBitmap* bitmap, int x, int y, int opacity) {
    const char* const name = "ShowOnLayeredWindow";
#if defined(_WIN32)
    if (!window) {
        SetLastDibError(DibError::InvalidArgument, "%s: null window", name);
        return false;
    }
    const DibBitmapData* record = alpha::PixelsOf(const_cast<CDibBitmap*>(bitmap), name);
    if (!record) return false;
    if (opacity < 0 || opacity > 255) {
        SetLastDibError(DibError::InvalidArgument, "%s: opacity %d outside 0..255", name, opacity);
        return false;
    }
    // Declared before the DC that selects it, so it is destroyed after that DC. The copy is needed
    // because AC_SRC_ALPHA expects colours already multiplied by alpha: red 255 at alpha 128 has
    // to arrive as about 128.
    CDibBitmap copy;
    if (!alpha::PremultipliedCopy(*record, Rect64{0, 0, record->Width(), record->Height()}, copy, name)) return false;
    CBorrowedDC source(DibBitmapAccess::Of(static_cast<const CDibBitmap&>(copy)).hBitmap);
    if (!source.Selected()) {
        SetLastDibError(DibError::OutOfMemory, "%s: no memory DC for the premultiplied copy", name);
        return false;
    }
    HDC screen = GetDC(nullptr);
    POINT position{x, y}, origin{0, 0};
    SIZE size{record->Width(), record->Height()};
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    blend.BlendFlags = 0;
    // Scales each pixel's own alpha: opacity 128 over a pixel of alpha 128 shows at about 64. The
    // range check above makes the cast lossless.
    blend.SourceConstantAlpha = static_cast<BYTE>(opacity);
    blend.AlphaFormat = AC_SRC_ALPHA;
    const BOOL ok = UpdateLayeredWindow(window, screen, &position, &size, source.Get(), &origin, 0, &blend, ULW_ALPHA);
    // Read before ReleaseDC, which could overwrite the error code.
    const DWORD code = ok ? 0 : GetLastError();
    if (screen) ReleaseDC(nullptr, screen);
    if (!ok) {
        SetLastDibSystemError(DibErrorFromSystem(code, DibError::InvalidArgument), code,
                              "%s: UpdateLayeredWindow refused (is the window WS_EX_LAYERED?)", name);
        return false;
    }
    return true;
#else
    (void)window, (void)bitmap, (void)x, (void)y, (void)opacity;
    SetLastDibError(DibError::Unsupported, "%s: the software graphics build has no windows", name);
    return false;
#endif
}

}  // namespace DibNS
