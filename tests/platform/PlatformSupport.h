// Fixtures of the tests of the platform's own calls, as Windows is recorded to behave. These tests run
// on both builds: against softgdi natively and against the Windows build's graphics services under
// Wine. Where Wine's own conformance tests mark Wine as differing from Windows (todo_wine), a check
// says so and is made only natively.
#pragma once

#include "support/LiveObjects.h"
#include "support/Bitmaps.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platformtest {

#if defined(_WIN32)
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif

// A 32-bit DIB section selected into its own memory DC, addressed top row first whatever its storage
// order (top-down when topDown, bottom-up otherwise).
class Surface {
public:
    Surface(int width, int height, bool topDown = true) : m_width(width), m_height(height), m_topDown(topDown) {
        BITMAPINFO info = dibtest::SectionInfo(width, topDown ? -height : height);
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint32_t*>(bits);
        m_dc = CreateCompatibleDC(nullptr);
        m_previous = SelectObject(m_dc, m_bitmap);
    }
    ~Surface() {
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    bool Ok() const { return m_bitmap && m_bits && m_dc; }
    int width() const { return m_width; }
    // The pixels in memory order (bottom row first when bottom-up).
    uint32_t* Bits() {
        GdiFlush();
        return m_bits;
    }
    int height() const { return m_height; }

    uint32_t& At(int x, int y) { return m_bits[static_cast<size_t>(m_topDown ? y : m_height - 1 - y) * m_width + x]; }
    uint32_t Get(int x, int y) {
        GdiFlush();
        return At(x, y);
    }
    void Fill(uint32_t pixel) {
        GdiFlush();
        for (int i = 0; i < m_width * m_height; ++i) m_bits[i] = pixel;
    }
    // The rows top first, to compare with a table.
    std::vector<uint32_t> Pixels() {
        GdiFlush();
        std::vector<uint32_t> out;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) out.push_back(At(x, y));
        return out;
    }

private:
    int m_width, m_height;
    bool m_topDown;
    HBITMAP m_bitmap = nullptr;
    uint32_t* m_bits = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

}  // namespace platformtest
