#include "layout/TileRows.h"

#include <cstddef>

namespace DibNS {
namespace layout {
namespace {

// The buffer a tiled row is built in: a whole number of periods, well inside the first-level cache.
constexpr size_t kRowBufferPixels = 4096;

inline int64_t FloorMod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

}  // namespace

void TileArea(const compose::ComposeKernels& kernels, const compose::PixelBuffer& target,
              const compose::ConstPixelBuffer& source, int64_t x0, int64_t x1, int64_t y0, int64_t y1,
              const TilePattern& p) {
    if (x1 <= x0 || y1 <= y0 || p.rowTo <= p.rowFrom) return;
    const size_t n = static_cast<size_t>(x1 - x0), period = static_cast<size_t>(p.width);
    const size_t targetStride = static_cast<size_t>(target.width) * 4,
                 sourceStride = static_cast<size_t>(source.width) * 4;
    auto targetRow = [&](int64_t y) {
        return target.bits + static_cast<size_t>(target.height - 1 - y) * targetStride + static_cast<size_t>(x0) * 4;
    };
    auto tileRow = [&](int64_t t) {
        return source.bits + static_cast<size_t>(source.height - 1 - (p.top + t)) * sourceStride +
               static_cast<size_t>(p.left) * 4;
    };
    // Worth a buffer when a row holds several tiles and some tile row shows on more than one target row;
    // otherwise (and for tiles too wide for the buffer) each row is tiled where it lies.
    const bool buffered = period <= kRowBufferPixels / 2 && n > period && y1 - y0 > p.height;
    if (!buffered) {
        for (int64_t y = y0; y < y1; ++y) {
            const int64_t t = (y - y0 + p.phaseY) % p.height;
            if (t >= p.rowFrom && t < p.rowTo)
                kernels.tileRow(targetRow(y), tileRow(t), period, static_cast<size_t>(p.phaseX), n);
        }
        return;
    }
    // The buffer holds the row's first `chunk` pixels, a whole number of periods (or the whole row): every
    // chunk of the row starts at the same phase, so each is a copy of the buffer.
    const size_t chunk = n <= kRowBufferPixels ? n : kRowBufferPixels / period * period;
    alignas(64) uint8_t buffer[kRowBufferPixels * 4];
    for (int64_t t = p.rowFrom; t < p.rowTo; ++t) {
        int64_t y = y0 + FloorMod(t - p.phaseY, p.height);
        if (y >= y1) continue;
        kernels.tileRow(buffer, tileRow(t), period, static_cast<size_t>(p.phaseX), chunk);
        for (; y < y1; y += p.height) {
            uint8_t* dst = targetRow(y);
            for (size_t done = 0; done < n; done += chunk)
                kernels.copyRow(dst + done * 4, buffer, n - done < chunk ? n - done : chunk);
        }
    }
}

}  // namespace layout
}  // namespace DibNS
