// The in-memory compositing operations of CDibDrawAction: DrawTo, AlphaDrawTo, AlphaBlendDrawTo,
// CloneTo and GrayTo. They work directly on the pixel memory; the geometry is in BlitGeometry.cpp
// and the per-pixel work in the row kernels (Kernels*.cpp).
#include "compose/Blit.h"
#include "compose/BlitGeometry.h"
#include "core/DibBitmapData.h"
#include "errors/LastError.h"

#include <algorithm>
#include <cstring>

namespace DibNS {
namespace compose {
namespace {

// Aliased blits stage the source through this many pixels on the stack, so they allocate nothing.
constexpr size_t kStagePixels = 256;

// Blends of rows up to this long fetch target rows this far ahead (longer rows are their own look-ahead).
constexpr size_t kPrefetchRowBytes = 1024;
constexpr int kPrefetchRows = 4;

inline void Prefetch(const uint8_t* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 1);
#else
    (void)p;
#endif
}

inline void RunRow(BlitOp op, const ComposeKernels& kernels, uint8_t* dst, const uint8_t* src, size_t n,
                   unsigned opacity) {
    switch (op) {
        case BlitOp::Copy: kernels.copyRow(dst, src, n); break;
        case BlitOp::Alpha: kernels.alphaRow(dst, src, n); break;
        case BlitOp::Blend: kernels.blendRow(dst, src, n, opacity); break;
    }
}

// One row of a blit whose source and target are the same buffer. Rows of one buffer are disjoint,
// so only a row that the block reads and writes at once needs care: each chunk is copied away before
// it is written, and chunks go from the side the target moves away from, so no chunk is overwritten
// before it has been staged.
void RunAliasedRow(BlitOp op, const ComposeKernels& kernels, uint8_t* dst, const uint8_t* src, size_t n,
                   unsigned opacity) {
    if (op == BlitOp::Copy) {
        memmove(dst, src, n * 4);
        return;
    }
    const bool rightToLeft = dst > src;
    uint8_t stage[kStagePixels * 4];
    for (size_t done = 0; done < n;) {
        const size_t len = n - done < kStagePixels ? n - done : kStagePixels;
        const size_t at = rightToLeft ? n - done - len : done;
        memcpy(stage, src + at * 4, len * 4);
        RunRow(op, kernels, dst + at * 4, stage, len, opacity);
        done += len;
    }
}

}  // namespace

bool BlitBuffers(BlitOp op, const ComposeKernels& kernels, const PixelBuffer& target, const ConstPixelBuffer& source,
                 int x, int y, const RECT& srcRect, unsigned opacity) {
    BlitBlock block;
    switch (
        ClipBlit(target.width, target.height, source.width, source.height, x, y, srcRect, op == BlitOp::Copy, block)) {
        case BlitClip::NothingToDraw: return true;
        case BlitClip::Empty: return false;
        case BlitClip::Block: break;
    }

    const size_t targetStride = static_cast<size_t>(target.width) * 4;
    const size_t sourceStride = static_cast<size_t>(source.width) * 4;
    uint8_t* dst = target.bits + static_cast<size_t>(block.dstRow) * targetStride + static_cast<size_t>(block.dstX) * 4;
    const uint8_t* src =
        source.bits + static_cast<size_t>(block.srcRow) * sourceStride + static_cast<size_t>(block.srcX) * 4;
    const size_t n = static_cast<size_t>(block.width);

    if (target.bits != source.bits) {
        // Short rows straight to memcpy, in a loop of their own: a call through the kernel table per row
        // costs small blits more than the copy itself (Kernels.h, kOwnCopyFrom).
        if (op == BlitOp::Copy && n * 4 < kOwnCopyFrom) {
            for (int i = 0; i < block.height; ++i, dst += targetStride, src += sourceStride) memcpy(dst, src, n * 4);
            return true;
        }
        // A blend reads the target, and the target rows of a small block lie a whole stride apart, where
        // the hardware does not look ahead: each row asks for the target rows a few ahead of it.
        const bool reads = op != BlitOp::Copy && n * 4 <= kPrefetchRowBytes;
        for (int i = 0; i < block.height; ++i, dst += targetStride, src += sourceStride) {
            if (reads && i + kPrefetchRows < block.height) {
                const uint8_t* ahead = dst + kPrefetchRows * targetStride;
                for (size_t at = 0; at < n * 4; at += 64) Prefetch(ahead + at);
                Prefetch(ahead + n * 4 - 1);
            }
            RunRow(op, kernels, dst, src, n, opacity);
        }
        return true;
    }

    // Same buffer: ascending storage order, unless the target rows lie above the source rows, where
    // it would overwrite source rows before they are read.
    if (block.dstRow > block.srcRow) {
        for (int i = block.height - 1; i >= 0; --i)
            RunAliasedRow(op, kernels, dst + static_cast<size_t>(i) * targetStride,
                          src + static_cast<size_t>(i) * sourceStride, n, opacity);
    } else {
        for (int i = 0; i < block.height; ++i, dst += targetStride, src += sourceStride)
            RunAliasedRow(op, kernels, dst, src, n, opacity);
    }
    return true;
}

void TileBuffers(const ComposeKernels& kernels, const PixelBuffer& target, const ConstPixelBuffer& source,
                 const RECT& area, const RECT& tile) {
    const int64_t x0 = std::max<int64_t>(area.left, 0), x1 = std::min<int64_t>(area.right, target.width);
    const int64_t y0 = std::max<int64_t>(area.top, 0), y1 = std::min<int64_t>(area.bottom, target.height);
    if (x1 <= x0 || y1 <= y0) return;
    const int64_t tileW = static_cast<int64_t>(tile.right) - tile.left,
                  tileH = static_cast<int64_t>(tile.bottom) - tile.top;
    const size_t phase = static_cast<size_t>((x0 - area.left) % tileW);
    const size_t targetStride = static_cast<size_t>(target.width) * 4,
                 sourceStride = static_cast<size_t>(source.width) * 4;
    // Caller rows run top-down; the buffers store them bottom-up.
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t ty = tile.top + (y - area.top) % tileH;
        uint8_t* dst =
            target.bits + static_cast<size_t>(target.height - 1 - y) * targetStride + static_cast<size_t>(x0) * 4;
        const uint8_t* row = source.bits + static_cast<size_t>(source.height - 1 - ty) * sourceStride +
                             static_cast<size_t>(tile.left) * 4;
        kernels.tileRow(dst, row, static_cast<size_t>(tileW), phase, static_cast<size_t>(x1 - x0));
    }
}

namespace {

bool BlitBitmaps(BlitOp op, CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect,
                 unsigned opacity) {
    if (!target || !source) return false;
    DibBitmapData& t = DibBitmapAccess::Of(*target);
    const DibBitmapData& s = DibBitmapAccess::Of(*source);
    if (s.Empty() || t.Empty() || !srcRect) return false;
    const PixelBuffer targetBuffer = {static_cast<uint8_t*>(t.pBits), t.infoHeader.biWidth, t.infoHeader.biHeight};
    const ConstPixelBuffer sourceBuffer = {static_cast<const uint8_t*>(s.pBits), s.infoHeader.biWidth,
                                           s.infoHeader.biHeight};
    return BlitBuffers(op, ActiveKernels(), targetBuffer, sourceBuffer, x, y, *srcRect, opacity);
}

// The overloads without a region take the whole source; a missing or empty source is refused.
bool BlitWhole(BlitOp op, CDibBitmap* target, const CDibBitmap* source, int x, int y) {
    if (!target || !source) return false;
    const DibBitmapData& s = DibBitmapAccess::Of(*source);
    if (s.Empty()) return false;
    const RECT region = {0, 0, s.infoHeader.biWidth, s.infoHeader.biHeight};
    return BlitBitmaps(op, target, source, x, y, &region, 0);
}

}  // namespace
}  // namespace compose

using compose::BlitBitmaps;
using compose::BlitOp;
using compose::BlitWhole;

bool CDibDrawAction::DrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y) {
    return BlitWhole(BlitOp::Copy, target, source, x, y);
}

bool CDibDrawAction::DrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, int cx, int cy) {
    const RECT region = {0, 0, cx, cy};
    return DrawTo(target, source, x, y, &region);
}

bool CDibDrawAction::DrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect) {
    return BlitBitmaps(BlitOp::Copy, target, source, x, y, srcRect, 0);
}

bool CDibDrawAction::AlphaDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y) {
    return BlitWhole(BlitOp::Alpha, target, source, x, y);
}

bool CDibDrawAction::AlphaDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, int cx, int cy) {
    const RECT region = {0, 0, cx, cy};
    return AlphaDrawTo(target, source, x, y, &region);
}

bool CDibDrawAction::AlphaDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect) {
    return BlitBitmaps(BlitOp::Alpha, target, source, x, y, srcRect, 0);
}

bool CDibDrawAction::AlphaBlendDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect,
                                      int opacity) {
    if (!source || source->IsFailed()) return false;
    const unsigned clamped = opacity < 0 ? 0u : opacity > 255 ? 255u : static_cast<unsigned>(opacity);
    return BlitBitmaps(BlitOp::Blend, target, source, x, y, srcRect, clamped);
}

bool CDibDrawAction::CloneTo(CDibBitmap* target, const CDibBitmap* source) {
    if (!target || !source) {
        SetLastDibError(DibError::InvalidArgument, "CloneTo: null %s", target ? "source" : "target");
        return false;
    }
    // A bitmap cloned onto itself already holds the copy; deleting its section first would lose it.
    if (target == source) return true;
    DibBitmapData& t = DibBitmapAccess::Of(*target);
    const DibBitmapData& s = DibBitmapAccess::Of(*source);
    ReleaseSection(t);
    if (!s.hBitmap) return true;
    const int width = s.infoHeader.biWidth;
    const int height = s.infoHeader.biHeight;
    if (!AllocateSectionForOverwrite(t, width, height)) return false;
    compose::ActiveKernels().copyRow(static_cast<uint8_t*>(t.pBits), static_cast<const uint8_t*>(s.pBits),
                                     static_cast<size_t>(width) * static_cast<size_t>(height));
    return true;
}

bool CDibDrawAction::GrayTo(CDibBitmap* target, const CDibBitmap* source) {
    if (!target || !source) {
        SetLastDibError(DibError::InvalidArgument, "GrayTo: null %s", target ? "source" : "target");
        return false;
    }
    const DibBitmapData& s = DibBitmapAccess::Of(*source);
    if (s.Empty()) {
        SetLastDibError(DibError::InvalidArgument, "GrayTo: the source is empty");
        return false;
    }
    const int width = s.infoHeader.biWidth;
    const int height = s.infoHeader.biHeight;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (target == source) {
        // In place, in the same section: the gray of a pixel depends on that pixel alone.
        uint8_t* bits = static_cast<uint8_t*>(DibBitmapAccess::Of(*target).pBits);
        compose::ActiveKernels().grayRow(bits, bits, pixels);
        return true;
    }
    DibBitmapData& t = DibBitmapAccess::Of(*target);
    if (!AllocateSectionForOverwrite(t, width, height)) return false;
    compose::ActiveKernels().grayRow(static_cast<uint8_t*>(t.pBits), static_cast<const uint8_t*>(s.pBits), pixels);
    return true;
}

}  // namespace DibNS
