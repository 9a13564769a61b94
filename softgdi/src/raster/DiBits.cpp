// SetDIBitsToDevice: caller pixel memory onto a DC, unscaled.
#include "raster/Raster.h"

#include <softgdi/draw.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace softgdi;

extern "C" int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                                 UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    DrawDest dest;
    if (!DestOf(hdc, dest) || !bits || !info || usage != DIB_RGB_COLORS) return 0;
    const BITMAPINFOHEADER& hdr = info->bmiHeader;
    if (hdr.biSize < sizeof(BITMAPINFOHEADER) || hdr.biCompression != BI_RGB) return 0;
    if ((hdr.biBitCount != 32 && hdr.biBitCount != 24) || hdr.biWidth <= 0 || hdr.biHeight == 0 ||
        hdr.biHeight == INT_MIN)
        return 0;
    if (w == 0 || h == 0 || w > INT_MAX || h > INT_MAX || lines == 0) return 0;

    const bool topDown = hdr.biHeight < 0;
    const int64_t dibHeight = topDown ? -static_cast<int64_t>(hdr.biHeight) : hdr.biHeight;
    const int64_t width = static_cast<int64_t>(w), height = static_cast<int64_t>(h);
    if (startScan >= dibHeight) return 0;
    // Scan lines count from the image's bottom row whatever its order, and so does ySrc: scan line s
    // of the source rectangle lands on row yDest + h - 1 - (s - ySrc). The buffer holds the band of
    // lines startScan .. startScan + lines - 1 in its own order: a bottom-up buffer's row k is scan
    // line startScan + k (no further than the image's last line), a top-down buffer's row k is scan
    // line startScan + lines - 1 - k, for its first min(lines, height) rows.
    const int64_t start = startScan, count = lines;
    const int64_t bandRows =
        topDown ? std::min<int64_t>(count, dibHeight) : std::min<int64_t>(count, dibHeight - start);
    const int64_t bandLo = topDown ? start + count - bandRows : start;
    const int64_t bandHi = topDown ? start + count : start + bandRows;
    // What comes back: for a top-down buffer the lines given; for a bottom-up one the lines of the band
    // up to the source rectangle's top, or 0 when the rectangle misses the band or every column.
    const bool meets = static_cast<int64_t>(ySrc) + height > bandLo &&
                       ySrc<bandHi&& static_cast<int64_t>(xSrc) + width> 0 && xSrc < hdr.biWidth;
    int result = 0;
    if (topDown) result = static_cast<int>(std::min<int64_t>(count, INT_MAX));
    else if (meets) result = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(ySrc) + height, bandHi) - start);
    const int64_t first = std::max<int64_t>(bandLo, ySrc);
    const int64_t last = std::min<int64_t>(bandHi, static_cast<int64_t>(ySrc) + height);
    if (last <= first) return result;
    // The buffer row of scan line s.
    auto rowOf = [&](int64_t scan) { return topDown ? start + count - 1 - scan : scan - start; };

    const size_t stride = ((static_cast<size_t>(hdr.biWidth) * hdr.biBitCount + 31) / 32) * 4;
    const int bytesPerPixel = hdr.biBitCount / 8;
    // Columns of the image inside the source rectangle, then inside the destination bounds.
    int64_t c0 = std::max<int64_t>(xSrc, 0);
    int64_t c1 = std::min<int64_t>(static_cast<int64_t>(xSrc) + width, hdr.biWidth);
    c0 = std::max<int64_t>(c0, static_cast<int64_t>(dest.bounds.left) - xDest + xSrc);
    c1 = std::min<int64_t>(c1, static_cast<int64_t>(dest.bounds.right) - xDest + xSrc);
    // Caller memory may be the destination's own pixels (a section drawn onto the DC that holds it):
    // the rows it reads are then staged first, so no row is overwritten before it is read.
    const uint8_t* band = static_cast<const uint8_t*>(bits);
    const size_t bandBytes = static_cast<size_t>(bandRows) * stride;
    const uintptr_t from = reinterpret_cast<uintptr_t>(band), surface = reinterpret_cast<uintptr_t>(dest.surface.bits);
    const size_t surfaceBytes = static_cast<size_t>(dest.surface.height) * dest.surface.stride;
    std::vector<uint8_t> staged;
    if (from < surface + surfaceBytes && surface < from + bandBytes) {
        staged.assign(band, band + bandBytes);
        bits = staged.data();
    }
    for (int64_t scan = first; scan < last; ++scan) {
        const int64_t y = yDest + (height - 1 - (scan - ySrc));
        if (y < dest.bounds.top || y >= dest.bounds.bottom || c1 <= c0) continue;
        const uint8_t* s = static_cast<const uint8_t*>(bits) + static_cast<size_t>(rowOf(scan)) * stride;
        uint32_t* d = dest.surface.Row(static_cast<int>(y)) + (static_cast<int64_t>(xDest) - xSrc + c0);
        if (bytesPerPixel == 4) {
            memcpy(d, s + c0 * 4, static_cast<size_t>(c1 - c0) * 4);
        } else {
            for (int64_t c = c0; c < c1; ++c, ++d) {
                const uint8_t* p = s + c * 3;
                *d = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
            }
        }
    }
    return result;
}
