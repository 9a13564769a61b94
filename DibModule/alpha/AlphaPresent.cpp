// Presenting with per-pixel alpha: a premultiplied copy of the region, handed to the graphics services'
// AlphaBlend. The bitmap stays in the library's straight form; the copy lives for the call only.
#include "DibModule.h"
#include "alpha/AlphaKernels.h"
#include "alpha/AlphaRects.h"
#include "alpha/Premultiplied.h"
#include "errors/LastError.h"
#include "gdi/BorrowedDC.h"

#include <cstring>

namespace DibNS {
namespace alpha {

// A premultiplied copy of the region r (inside the bitmap) of record, in a new section of r's size.
bool PremultipliedCopy(const DibBitmapData& record, const Rect64& r, CDibBitmap& copy, const char* name) {
    if (!copy.Create(static_cast<int>(r.Width()), static_cast<int>(r.Height()))) {
        SetLastDibError(DibError::OutOfMemory, "%s: no %lld x %lld section for the premultiplied copy", name,
                        static_cast<long long>(r.Width()), static_cast<long long>(r.Height()));
        return false;
    }
    const AlphaKernels& k = ActiveAlphaKernels();
    DibBitmapData& out = DibBitmapAccess::Of(copy);
    const size_t outStride = static_cast<size_t>(out.Width()) * 4;
    // ForEachRow delivers the top row first, while the top row is stored last. Writing therefore
    // starts at the last storage row and steps back: a copy of three rows is filled at strides 2,
    // 1, 0.
    uint8_t* dst = static_cast<uint8_t*>(out.pBits) + static_cast<size_t>(out.Height() - 1) * outStride;
    ForEachRow(record, r, [&](uint8_t* row, size_t n) {
        // Copying before premultiplying in place keeps the caller's straight-alpha pixels
        // unchanged.
        memcpy(dst, row, n * 4);
        k.premultiplyRow(dst, n);
        dst -= outStride;
    });
    return true;
}

}  // namespace alpha

bool CDibAlpha::AlphaBlendToDC(HDC hdc, const CDibBitmap* bitmap, const RECT& destRect, const RECT& srcRect,
                               int opacity) {
    const char* const name = "AlphaBlendToDC";
    // The cast only satisfies PixelsOf's signature; the record is read here, never written.
    const DibBitmapData* record = alpha::PixelsOf(const_cast<CDibBitmap*>(bitmap), name);
    if (!record) return false;
    // Must come before the cast to BYTE below, which would turn 256 into 0.
    if (opacity < 0 || opacity > 255) {
        SetLastDibError(DibError::InvalidArgument, "%s: opacity %d outside 0..255", name, opacity);
        return false;
    }
    // Widened to 64 bits so that the width and height of extreme rectangles cannot overflow int.
    const Rect64 src = Rect64::Of(srcRect), dst = Rect64::Of(destRect);
    if (src.Empty() || dst.Empty()) {
        SetLastDibError(DibError::InvalidArgument, "%s: %s rectangle without positive width and height", name,
                        src.Empty() ? "source" : "destination");
        return false;
    }
    // An overhanging source is refused, not clipped: AlphaBlend stretches source to destination,
    // so a smaller source would change the scale.
    if (src.left < 0 || src.top < 0 || src.right > record->Width() || src.bottom > record->Height()) {
        SetLastDibError(DibError::InvalidArgument, "%s: source rectangle not inside the %d x %d bitmap", name,
                        record->Width(), record->Height());
        return false;
    }
    // AlphaBlend takes int sizes; edges at -2000000000 and 2000000000 are 4000000000 apart, which
    // does not fit.
    if (!FitsInt(dst.Width()) || !FitsInt(dst.Height())) {
        SetLastDibError(DibError::InvalidArgument, "%s: destination rectangle too large", name);
        return false;
    }
    // Declared before the DC that uses its bitmap, so on every return the DC object is destroyed
    // first.
    CDibBitmap copy;
    if (!alpha::PremultipliedCopy(*record, src, copy, name)) return false;
    CBorrowedDC source(DibBitmapAccess::Of(static_cast<const CDibBitmap&>(copy)).hBitmap);
    if (!source.Selected()) {
        SetLastDibError(DibError::OutOfMemory, "%s: no memory DC for the premultiplied copy", name);
        return false;
    }
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    blend.BlendFlags = 0;
    // Applies on top of each pixel's own alpha; 255 leaves the per-pixel alpha alone in effect.
    blend.SourceConstantAlpha = static_cast<BYTE>(opacity);
    // This format expects colour bytes already multiplied by alpha, which is why the copy is
    // needed.
    blend.AlphaFormat = AC_SRC_ALPHA;
    // The source origin is 0, 0 because the copy holds only the source region, not the whole
    // bitmap.
    if (!AlphaBlend(hdc, destRect.left, destRect.top, static_cast<int>(dst.Width()), static_cast<int>(dst.Height()),
                    source.Get(), 0, 0, static_cast<int>(src.Width()), static_cast<int>(src.Height()), blend)) {
        // Read at once, before another call can replace the thread's error code.
        const DWORD code = GetLastError();
        SetLastDibSystemError(DibError::InvalidArgument, code, "%s: AlphaBlend refused the transfer", name);
        return false;
    }
    return true;
}

}  // namespace DibNS
