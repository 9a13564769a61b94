// Bitmaps: DIB sections, device-dependent and monochrome bitmaps, GetObjectW and GetDIBits.
#include "objects/Objects.h"
#include "objects/SectionMemory.h"

#include <softgdi/sections.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace softgdi {
namespace {

int StrideFor(int width, int bitCount) {
    // DIB rows are padded to 4 bytes; monochrome DDB rows (bmWidthBytes) to 2 bytes.
    const int64_t bitsPerRow = static_cast<int64_t>(width) * bitCount;
    if (bitCount == 1) return static_cast<int>(((bitsPerRow + 15) / 16) * 2);
    return static_cast<int>(((bitsPerRow + 31) / 32) * 4);
}

// Allocates a surface, zero-filled unless the caller overwrites every byte (zeroed false); null when
// the byte count does not fit a signed 32-bit integer, which is where Windows refuses as well.
std::shared_ptr<Bitmap> NewSurface(int width, int height, int bitCount, bool topDown, bool zeroed = true) {
    if (width <= 0 || height <= 0) return nullptr;
    const int64_t stride = ((static_cast<int64_t>(width) * bitCount + 31) / 32) * 4;
    if (stride * height > INT_MAX) return nullptr;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitCount = bitCount;
    bitmap->topDown = topDown;
    bitmap->stride = StrideFor(width, bitCount);
    bitmap->bits = AllocatePixels(static_cast<size_t>(bitmap->stride) * height, zeroed);
    if (!bitmap->bits) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // as Windows reports a section it cannot back
        return nullptr;
    }
    return bitmap;
}

uint32_t ReadPixel(const Bitmap& bitmap, int x, int y) {
    const uint8_t* row = bitmap.Row(y);
    switch (bitmap.bitCount) {
        case 32: {
            uint32_t pixel;
            memcpy(&pixel, row + 4 * x, 4);
            return pixel;
        }
        case 24: {
            const uint8_t* p = row + 3 * x;
            return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        }
        default:  // 1 bpp: 0 is black, 1 is white
            return (row[x >> 3] & (0x80 >> (x & 7))) ? 0x00FFFFFFu : 0u;
    }
}

// CreateDIBSection without a file mapping; zeroed false leaves the pixels as the memory comes.
HBITMAP MakeSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, bool zeroed) {
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS) return nullptr;
    if (hdc != nullptr && !LookupDC(hdc)) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) return nullptr;
    if (h.biBitCount != 32 && h.biBitCount != 24) return nullptr;
    if (h.biHeight == INT_MIN) return nullptr;
    const bool topDown = h.biHeight < 0;
    auto bitmap = NewSurface(h.biWidth, topDown ? -h.biHeight : h.biHeight, h.biBitCount, topDown, zeroed);
    if (!bitmap) return nullptr;
    bitmap->dibSection = true;
    bitmap->header = h;
    bitmap->header.biSize = sizeof(BITMAPINFOHEADER);
    bitmap->header.biSizeImage = static_cast<DWORD>(bitmap->stride) * static_cast<DWORD>(bitmap->height);
    uint8_t* memory = bitmap->bits;
    HBITMAP handle = static_cast<HBITMAP>(Register(bitmap));
    if (handle && bits) *bits = memory;
    return handle;
}

}  // namespace

Bitmap::~Bitmap() { FreePixels(bits, static_cast<size_t>(stride) * static_cast<size_t>(height)); }

}  // namespace softgdi

using namespace softgdi;

extern "C" {

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
    (void)offset;
    if (section != nullptr) {
        if (bits) *bits = nullptr;
        return nullptr;
    }
    return MakeSection(hdc, info, usage, bits, true);
}

HBITMAP softgdi_create_dib_section_for_overwrite(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits) {
    return MakeSection(hdc, info, usage, bits, false);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
    if (planes != 1 || (bitCount != 1 && bitCount != 24 && bitCount != 32)) return nullptr;
    if (width == 0 || height == 0) {
        width = 1;
        height = 1;
        bitCount = 1;
    }
    auto bitmap = NewSurface(width, height, static_cast<int>(bitCount), true);
    if (!bitmap) return nullptr;
    if (bits) {
        // Source rows are WORD-aligned, as for SetBitmapBits.
        const int srcStride = static_cast<int>(((static_cast<int64_t>(width) * bitCount + 15) / 16) * 2);
        for (int y = 0; y < height; ++y)
            memcpy(bitmap->Row(y), static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * srcStride,
                   static_cast<size_t>(srcStride < bitmap->stride ? srcStride : bitmap->stride));
    }
    return static_cast<HBITMAP>(Register(bitmap));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    auto dc = LookupDC(hdc);
    if (!dc) return nullptr;
    if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
    if (width < 0 || height < 0) return nullptr;
    // A memory DC makes bitmaps like the one selected into it: the stock 1x1 mono bitmap gives
    // monochrome ones (the documented trap); a screen DC gives 32-bit ones.
    int bitCount = 32;
    if (dc->type == OBJ_MEMDC) {
        auto selected = LookupAs<Bitmap>(dc->bitmap, OBJ_BITMAP);
        if (!selected || selected->bitCount == 1) bitCount = 1;
    }
    auto bitmap = NewSurface(width, height, bitCount, true);
    if (!bitmap) return nullptr;
    return static_cast<HBITMAP>(Register(bitmap));
}

int GetObjectW(HANDLE obj, int size, LPVOID out) {
    auto object = Lookup(obj);
    if (!object) return 0;
    switch (object->type) {
        case OBJ_BITMAP: {
            const Bitmap& b = static_cast<const Bitmap&>(*object);
            if (!out) return sizeof(BITMAP);
            if (size < static_cast<int>(sizeof(BITMAP))) return 0;
            BITMAP bm{};
            bm.bmType = 0;
            bm.bmWidth = b.width;
            bm.bmHeight = b.height;
            const int64_t wordAligned = ((static_cast<int64_t>(b.width) * b.bitCount + 15) / 16) * 2;
            bm.bmWidthBytes = b.bitCount == 1 ? b.stride : static_cast<LONG>(wordAligned);
            bm.bmPlanes = 1;
            bm.bmBitsPixel = static_cast<WORD>(b.bitCount);
            bm.bmBits = b.dibSection ? b.bits : nullptr;
            if (b.dibSection && size >= static_cast<int>(sizeof(DIBSECTION))) {
                DIBSECTION ds{};
                ds.dsBm = bm;
                ds.dsBmih = b.header;
                ds.dsBmih.biHeight = b.height;  // reported positive for top-down sections too
                memcpy(out, &ds, sizeof ds);
                return sizeof(DIBSECTION);
            }
            memcpy(out, &bm, sizeof bm);
            return sizeof(BITMAP);
        }
        case OBJ_BRUSH: {
            const Brush& b = static_cast<const Brush&>(*object);
            LOGBRUSH lb{};
            lb.lbStyle = b.hollow ? 1 : 0;
            lb.lbColor = b.color;
            if (!out) return sizeof lb;
            const int n = size < static_cast<int>(sizeof lb) ? size : static_cast<int>(sizeof lb);
            if (n <= 0) return 0;
            memcpy(out, &lb, static_cast<size_t>(n));
            return n;
        }
        case OBJ_FONT: return FontGetObject(*object, size, out);
        default: SetLastError(ERROR_INVALID_HANDLE); return 0;
    }
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage) {
    if (!LookupDC(hdc) || !info || usage != DIB_RGB_COLORS) return 0;
    auto source = LookupAs<Bitmap>(bitmap, OBJ_BITMAP);
    if (!source) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (!bits) {
        // Query: fill in the header of the bitmap's own format.
        if (h.biBitCount != 0) return static_cast<int>(source->height);
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = source->width;
        h.biHeight = source->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(source->bitCount);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(StrideFor(source->width, source->bitCount == 1 ? 32 : source->bitCount) *
                                           source->height);
        return source->height;
    }
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT_MIN)
        return 0;
    const bool topDown = h.biHeight < 0;
    const int64_t rows = topDown ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    const int width = h.biWidth < source->width ? h.biWidth : source->width;
    const size_t dstStride = static_cast<size_t>(h.biWidth) * 4;
    h.biSizeImage = static_cast<DWORD>(std::min<int64_t>(static_cast<int64_t>(dstStride) * rows, UINT32_MAX));
    // An empty band (no lines, or one that starts past the requested image's last line) copies nothing
    // and reports 1.
    if (lines == 0 || start >= rows) return 1;
    // The requested image's top row is the bitmap's top row; its scan lines count from its own bottom
    // row (a top-down one's too), and the buffer takes the lines start .. start + n - 1 that exist, in
    // the requested order. Lines past the bitmap's bottom are written as zeros and not counted.
    const int64_t n = std::min<int64_t>(lines, rows - static_cast<int64_t>(start));
    uint8_t* out = static_cast<uint8_t*>(bits);
    int copied = 0;
    for (int64_t k = 0; k < n; ++k) {
        const int64_t scan = topDown ? start + n - 1 - k : start + k;
        const int64_t y = rows - 1 - scan;  // from the top, in the bitmap too
        uint8_t* dst = out + static_cast<size_t>(k) * dstStride;
        if (y >= source->height) {
            memset(dst, 0, dstStride);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = ReadPixel(*source, x, static_cast<int>(y));
            memcpy(dst + 4 * x, &pixel, 4);
        }
        ++copied;
    }
    return copied;
}

}  // extern "C"
