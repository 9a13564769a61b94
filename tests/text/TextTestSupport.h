// Helpers for the text tests. Glyph shapes differ between platforms, so the tests look at which pixels
// changed, what colours they took, and where: never at the glyphs themselves.
#pragma once

#include "support/LiveObjects.h"
#include "support/Bitmaps.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace texttest {

using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;

// White with a non-zero alpha: text must clear the alpha of every pixel it touches.
constexpr uint32_t kSentinel = 0x80FFFFFF;
constexpr COLORREF kTextColor = RGB(200, 30, 60);
constexpr COLORREF kBkColor = RGB(255, 255, 0);

// kBkColor as a pixel: what an opaque text background leaves.
constexpr uint32_t kPaper = 0x00FFFF00;

// The opaque box of a drawing: the bounding box of the pixels that took the background colour, exact on
// every platform whatever the glyphs look like.
inline RECT BoxOf(const CDibBitmap& bitmap) {
    SIZE size{};
    bitmap.GetBitmapSize(size);
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if (dibtest::PixelAt(bitmap, x, y) == kPaper) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

// A face by name and height (CreateFontW's rules: negative for the em height), deleted at the end.
class Face {
public:
    Face(const wchar_t* name, int height)
        : m_font(CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, name)) {}
    ~Face() { DeleteObject(m_font); }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    HFONT Get() const { return m_font; }

private:
    HFONT m_font;
};

// A line of a table of faces.
struct FaceCase {
    const wchar_t* name;
    int height;
};

inline uint32_t PixelOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

inline CDibBitmap Filled(int width, int height, uint32_t pixel = kSentinel) {
    return dibtest::Filled(width, height, pixel);
}

// The pixels that differ from `untouched`, and their bounding box.
struct Changes {
    int count = 0;
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};  // right and bottom exclusive; empty when count is 0
    bool Empty() const { return count == 0; }
};

inline Changes ChangedPixels(const CDibBitmap& bitmap, uint32_t untouched = kSentinel) {
    Changes c;
    SIZE size{};
    bitmap.GetBitmapSize(size);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            if (dibtest::PixelAt(bitmap, x, y) == untouched) continue;
            ++c.count;
            if (x < c.box.left) c.box.left = x;
            if (y < c.box.top) c.box.top = y;
            if (x + 1 > c.box.right) c.box.right = x + 1;
            if (y + 1 > c.box.bottom) c.box.bottom = y + 1;
        }
    return c;
}

// True when each colour channel of p lies between those of `from` and `to`, and the channels that move
// the same way agree on how far along they are (what blending one coverage value gives), within
// `slack` levels. Channels moving opposite ways are not compared: a platform may blend each direction
// with its own curve.
inline bool IsBlend(uint32_t p, uint32_t from, uint32_t to, int slack = 4) {
    int coverage[2] = {-1, -1};  // falling, rising
    for (int shift = 0; shift <= 16; shift += 8) {
        const int v = static_cast<int>((p >> shift) & 0xFF), f = static_cast<int>((from >> shift) & 0xFF),
                  t = static_cast<int>((to >> shift) & 0xFF);
        const int lo = f < t ? f : t, hi = f < t ? t : f;
        if (v < lo - 1 || v > hi + 1) return false;
        if (hi - lo < 48) continue;  // too short a way to tell the coverage
        const int a = (v - f) * 255 / (t - f);
        int& seen = coverage[t > f ? 1 : 0];
        const int tolerance = slack * 255 / (hi - lo) + 2;
        if (seen >= 0 && (a - seen > tolerance || seen - a > tolerance)) return false;
        seen = a;
    }
    return true;
}

// A memory DC with a font selected, for measuring with the platform's own calls.
class MeasuringDC {
public:
    explicit MeasuringDC(HFONT font) : m_dc(font) {}

    HDC Get() const { return m_dc.Get(); }
    TEXTMETRICW Metrics() const {
        TEXTMETRICW tm{};
        EXPECT_TRUE(GetTextMetricsW(m_dc.Get(), &tm));
        return tm;
    }
    int Width(const wchar_t* text) const {
        SIZE size{};
        int n = 0;
        while (text[n]) ++n;
        EXPECT_TRUE(GetTextExtentPoint32W(m_dc.Get(), text, n, &size));
        return size.cx;
    }

private:
    dibtest::HoldingDC m_dc;
};

// The user-interface font the tests draw with (the default GUI font's description) and that font.
class UiFont {
public:
    UiFont(int height = -11, int weight = FW_NORMAL, DWORD italic = 0, DWORD underline = 0, DWORD strikeOut = 0)
        : m_font(CreateFontW(height, 0, 0, 0, weight, italic, underline, strikeOut, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"MS Shell Dlg")) {}
    ~UiFont() { DeleteObject(m_font); }
    UiFont(const UiFont&) = delete;
    UiFont& operator=(const UiFont&) = delete;
    HFONT Get() const { return m_font; }

private:
    HFONT m_font;
};

}  // namespace texttest
