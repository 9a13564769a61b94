// Small helpers shared by the test suites: bitmaps filled with known pixels and pixel access in
// caller (top-down) coordinates.
#pragma once

#include <DibModule.h>

#include <cstdint>
#include <cstring>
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

inline std::vector<uint8_t> Bytes(const DibNS::CDibBitmap& bitmap) {
    const uint8_t* bits = static_cast<const uint8_t*>(bitmap.GetDibData());
    if (!bits) return {};
    return std::vector<uint8_t>(bits, bits + bitmap.GetDibByteSize());
}

}  // namespace dibtest
