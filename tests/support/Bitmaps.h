// The bitmap fixtures shared by the test suites: bitmaps filled with known pixels, pixel access in
// caller (top-down) coordinates, raw DIB sections, and memory DCs holding one object.
#pragma once

#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dibtest {

// Pixel at caller (x, y) of a bottom-up 32-bit bitmap: storage row height - 1 - y.
inline uint32_t PixelAt(const DibNS::CDibBitmap& bitmap, int x, int y) {
    SIZE size{};
    bitmap.GetBitmapSize(size);
    const uint8_t* bits = static_cast<const uint8_t*>(bitmap.GetDibData());
    uint32_t pixel;
    memcpy(&pixel, bits + (static_cast<size_t>(size.cy - 1 - y) * size.cx + x) * 4, 4);
    return pixel;
}

inline void SetPixelAt(DibNS::CDibBitmap& bitmap, int x, int y, uint32_t pixel) {
    SIZE size{};
    bitmap.GetBitmapSize(size);
    uint8_t* bits = static_cast<uint8_t*>(bitmap.GetWriteDibData());
    memcpy(bits + (static_cast<size_t>(size.cy - 1 - y) * size.cx + x) * 4, &pixel, 4);
}

// Every pixel different: a value from its position and a seed, alpha included.
inline uint32_t PatternPixel(int x, int y, uint32_t seed = 0) {
    uint32_t v = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return v;
}

inline void FillPattern(DibNS::CDibBitmap& bitmap, uint32_t seed = 0) {
    SIZE size{};
    if (!bitmap.GetBitmapSize(size)) return;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) SetPixelAt(bitmap, x, y, PatternPixel(x, y, seed));
}

inline void FillSolid(DibNS::CDibBitmap& bitmap, uint32_t pixel) {
    SIZE size{};
    if (!bitmap.GetBitmapSize(size)) return;
    uint8_t* bits = static_cast<uint8_t*>(bitmap.GetWriteDibData());
    for (int i = 0; i < size.cx * size.cy; ++i) memcpy(bits + 4 * static_cast<size_t>(i), &pixel, 4);
}

// A width x height bitmap with every pixel set to `pixel`.
inline DibNS::CDibBitmap Filled(int width, int height, uint32_t pixel) {
    DibNS::CDibBitmap bitmap;
    EXPECT_TRUE(bitmap.Create(width, height));
    FillSolid(bitmap, pixel);
    return bitmap;
}

// A map of the pixels that differ from `untouched`, read after the graphics services have finished:
// one character per pixel ('#' changed, '.' not), rows top-down, separated by '|'.
inline std::string Painted(const DibNS::CDibBitmap& bitmap, uint32_t untouched) {
    GdiFlush();
    SIZE size{};
    bitmap.GetBitmapSize(size);
    std::string out;
    for (int y = 0; y < size.cy; ++y) {
        if (y) out += '|';
        for (int x = 0; x < size.cx; ++x) out += PixelAt(bitmap, x, y) == untouched ? '.' : '#';
    }
    return out;
}

// The header of an uncompressed DIB of the size (bottom-up for a positive height) and bit count given.
inline BITMAPINFO SectionInfo(int width, int height, int bitCount = 32) {
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A DIB section made directly through the graphics services, bottom-up, with the bit count given.
// bits receives its pixel memory when not null.
inline HBITMAP MakeSection(int width, int height, int bitCount = 32, void** bits = nullptr) {
    const BITMAPINFO info = SectionInfo(width, height, bitCount);
    void* ignored = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits ? bits : &ignored, nullptr, 0);
}

// A fresh memory DC with one object selected into it for the length of a scope, as a caller's DC
// would hold a bitmap or a font; the previous selection is put back and the DC deleted at the end.
class HoldingDC {
public:
    explicit HoldingDC(HGDIOBJ object) : m_dc(CreateCompatibleDC(nullptr)), m_previous(SelectObject(m_dc, object)) {}
    ~HoldingDC() {
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
    }
    HoldingDC(const HoldingDC&) = delete;
    HoldingDC& operator=(const HoldingDC&) = delete;

    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

inline std::vector<uint8_t> Bytes(const DibNS::CDibBitmap& bitmap) {
    const uint8_t* bits = static_cast<const uint8_t*>(bitmap.GetDibData());
    if (!bits) return {};
    return std::vector<uint8_t>(bits, bits + bitmap.GetDibByteSize());
}

}  // namespace dibtest
