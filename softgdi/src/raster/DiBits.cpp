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
    // The buffer holds scan lines startScan .. bandEnd - 1. Scan lines count from the bottom row of a
    // bottom-up image and from the top row of a top-down one; so does ySrc.
    const int64_t bandEnd = std::min<int64_t>(static_cast<int64_t>(startScan) + lines, dibHeight);
    const int64_t first = std::max<int64_t>(startScan, ySrc);
    const int64_t last = std::min<int64_t>(bandEnd, static_cast<int64_t>(ySrc) + height);
    if (last <= first) return 0;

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
    const size_t bandBytes = static_cast<size_t>(bandEnd - startScan) * stride;
    const uintptr_t from = reinterpret_cast<uintptr_t>(band), surface = reinterpret_cast<uintptr_t>(dest.surface.bits);
    const size_t surfaceBytes = static_cast<size_t>(dest.surface.height) * dest.surface.stride;
    std::vector<uint8_t> staged;
    if (from < surface + surfaceBytes && surface < from + bandBytes) {
        staged.assign(band, band + bandBytes);
        bits = staged.data();
    }
    for (int64_t scan = first; scan < last; ++scan) {
        const int64_t y = topDown ? yDest + (scan - ySrc) : yDest + (height - 1 - (scan - ySrc));
        if (y < dest.bounds.top || y >= dest.bounds.bottom || c1 <= c0) continue;
        const uint8_t* s = static_cast<const uint8_t*>(bits) + static_cast<size_t>(scan - startScan) * stride;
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
    return static_cast<int>(last - first);
}
