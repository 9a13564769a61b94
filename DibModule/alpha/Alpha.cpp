// CDibAlpha's in-memory operations: fills and frames with a colour that carries alpha, alpha repair, and
// premultiplying. The per-pixel work is in the row kernels (AlphaKernels*.cpp).
#include "DibModule.h"
#include "alpha/AlphaKernels.h"
#include "alpha/AlphaRects.h"
#include "errors/LastError.h"

#include <algorithm>

namespace DibNS {
namespace alpha {

// The pointer refers to the record held by the bitmap itself, so it is good only while that bitmap
// lives. The operation name serves only as the prefix of the error message.
DibBitmapData* PixelsOf(CDibBitmap* target, const char* operation) {
    if (!target) {
        SetLastDibError(DibError::InvalidArgument, "%s: null bitmap", operation);
        return nullptr;
    }
    DibBitmapData& record = DibBitmapAccess::Of(*target);
    if (record.Empty()) {
        SetLastDibError(DibError::InvalidArgument, "%s: empty bitmap", operation);
        return nullptr;
    }
    return &record;
}

// On an 8 x 8 bitmap {-5, 2, 10, 20} becomes {0, 2, 8, 8}.
Rect64 ClipToBitmap(const Rect64& r, int w, int h) {
    Rect64 out{std::max<int64_t>(r.left, 0), std::max<int64_t>(r.top, 0), std::min<int64_t>(r.right, w),
               std::min<int64_t>(r.bottom, h)};
    // A rectangle wholly outside comes out of the clamping inverted: {10, 0, 20, 5} on an 8 x 8
    // bitmap gives left 10 and right 8. It is replaced by zeros, so callers never see a negative
    // width.
    if (out.Empty()) out = Rect64{0, 0, 0, 0};
    return out;
}

Rect64 ClipToBitmap(const RECT* rect, int w, int h) {
    return ClipToBitmap(rect ? Rect64::Of(*rect) : Rect64{0, 0, w, h}, w, h);
}

namespace {

enum class Paint { Fill, Over };

// Clips each rectangle itself, so callers may pass one that lies partly or wholly outside the
// bitmap; then fewer rows, or none, are painted.
void PaintRect(const DibBitmapData& record, const Rect64& r, Paint paint, uint32_t argb) {
    const AlphaKernels& k = ActiveAlphaKernels();
    const Rect64 clipped = ClipToBitmap(r, record.Width(), record.Height());
    if (paint == Paint::Fill) ForEachRow(record, clipped, [&](uint8_t* row, size_t n) { k.fillRow(row, n, argb); });
    else ForEachRow(record, clipped, [&](uint8_t* row, size_t n) { k.overRow(row, n, argb); });
}

bool Fill(CDibBitmap* target, const RECT* rect, Paint paint, uint32_t argb, const char* name) {
    const DibBitmapData* record = PixelsOf(target, name);
    if (!record) return false;
    PaintRect(*record, rect ? Rect64::Of(*rect) : Rect64{0, 0, record->Width(), record->Height()}, paint, argb);
    return true;
}

// The border as four disjoint pieces, so a translucent frame composites every pixel once: the first and
// last rows across the whole width, then the first and last columns between them.
bool Frame(CDibBitmap* target, const RECT* rect, Paint paint, uint32_t argb, const char* name) {
    const DibBitmapData* record = PixelsOf(target, name);
    if (!record) return false;
    // Kept unclipped on purpose: a side lying outside the bitmap is then dropped, not moved to the
    // bitmap's edge. With left = -5 the left column is simply not drawn.
    const Rect64 r = rect ? Rect64::Of(*rect) : Rect64{0, 0, record->Width(), record->Height()};
    // Without this return a rectangle of zero height would still get its first row painted,
    // because that piece is always one row high.
    if (r.Empty()) return true;
    PaintRect(*record, Rect64{r.left, r.top, r.right, r.top + 1}, paint, argb);
    // At height 1 the last row is the first row, and Paint::Over would composite it twice.
    if (r.Height() > 1) PaintRect(*record, Rect64{r.left, r.bottom - 1, r.right, r.bottom}, paint, argb);
    // The columns leave out both corner rows. A 4 x 3 frame paints 4 + 4 + 1 + 1 = 10 pixels, each
    // once.
    if (r.Height() > 2) {
        PaintRect(*record, Rect64{r.left, r.top + 1, r.left + 1, r.bottom - 1}, paint, argb);
        if (r.Width() > 1) PaintRect(*record, Rect64{r.right - 1, r.top + 1, r.right, r.bottom - 1}, paint, argb);
    }
    return true;
}

template <class Row>
bool EachRow(CDibBitmap* target, const RECT* rect, const char* name, Row row) {
    const DibBitmapData* record = PixelsOf(target, name);
    if (!record) return false;
    // A rectangle that misses the bitmap calls row for nothing and still counts as success.
    ForEachRow(*record, ClipToBitmap(rect, record->Width(), record->Height()), row);
    return true;
}

}  // namespace
}  // namespace alpha

using alpha::ActiveAlphaKernels;

bool CDibAlpha::FillArgb(CDibBitmap* target, const RECT* rect, uint32_t argb) {
    return alpha::Fill(target, rect, alpha::Paint::Fill, argb, "FillArgb");
}

bool CDibAlpha::FillOver(CDibBitmap* target, const RECT* rect, uint32_t argb) {
    return alpha::Fill(target, rect, alpha::Paint::Over, argb, "FillOver");
}

bool CDibAlpha::FrameArgb(CDibBitmap* target, const RECT* rect, uint32_t argb) {
    return alpha::Frame(target, rect, alpha::Paint::Fill, argb, "FrameArgb");
}

bool CDibAlpha::FrameOver(CDibBitmap* target, const RECT* rect, uint32_t argb) {
    return alpha::Frame(target, rect, alpha::Paint::Over, argb, "FrameOver");
}

bool CDibAlpha::SetAlphaRect(CDibBitmap* target, const RECT* rect, int alphaValue) {
    // Tested before the bitmap is looked at, and needed because the kernel keeps only the low
    // byte: 256 would be stored as alpha 0.
    if (alphaValue < 0 || alphaValue > 255) {
        SetLastDibError(DibError::InvalidArgument, "SetAlphaRect: alpha %d outside 0..255", alphaValue);
        return false;
    }
    const alpha::AlphaKernels& k = ActiveAlphaKernels();
    return alpha::EachRow(target, rect, "SetAlphaRect",
                          [&](uint8_t* row, size_t n) { k.setAlphaRow(row, n, static_cast<unsigned>(alphaValue)); });
}

bool CDibAlpha::MakeOpaque(CDibBitmap* target, const RECT* rect) {
    const alpha::AlphaKernels& k = ActiveAlphaKernels();
    return alpha::EachRow(target, rect, "MakeOpaque", [&](uint8_t* row, size_t n) { k.setAlphaRow(row, n, 255); });
}

// Not repeatable: the pixels carry no mark that they are premultiplied, so a second call scales
// them again. At alpha 128 a colour byte of 200 becomes 100, then 50.
bool CDibAlpha::Premultiply(CDibBitmap* target, const RECT* rect) {
    const alpha::AlphaKernels& k = ActiveAlphaKernels();
    return alpha::EachRow(target, rect, "Premultiply", [&](uint8_t* row, size_t n) { k.premultiplyRow(row, n); });
}

// Undoes Premultiply only up to rounding: at alpha 128, 200 became 100 and comes back as (100 *
// 255 + 64) / 128 = 199. At alpha 0 the colour is lost.
bool CDibAlpha::Unpremultiply(CDibBitmap* target, const RECT* rect) {
    const alpha::AlphaKernels& k = ActiveAlphaKernels();
    return alpha::EachRow(target, rect, "Unpremultiply", [&](uint8_t* row, size_t n) { k.unpremultiplyRow(row, n); });
}

}  // namespace DibNS
