// Fixtures of softgdi's drawing tests: a 32-bit section selected into its own memory DC, with pixel
// access in top-down coordinates.
#pragma once

#include <softgdi/windows.h>

#include "support/Bitmaps.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace drawtest {

class Surface {
public:
    // topDown selects the storage order (a negative biHeight); coordinates are top-down either way.
    Surface(int width, int height, bool topDown = false) : m_width(width), m_height(height), m_topDown(topDown) {
        const BITMAPINFO info = dibtest::SectionInfo(width, topDown ? -height : height);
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
    int width() const { return m_width; }
    int height() const { return m_height; }

    uint32_t& at(int x, int y) { return m_bits[static_cast<size_t>(m_topDown ? y : m_height - 1 - y) * m_width + x]; }
    uint32_t at(int x, int y) const { return const_cast<Surface*>(this)->at(x, y); }

    void Fill(uint32_t pixel) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) at(x, y) = pixel;
    }
    // Pixel (x, y) = base + 16 * y + x, so a value names its position.
    void Number(uint32_t base = 0) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) at(x, y) = base + static_cast<uint32_t>(16 * y + x);
    }
    std::vector<uint32_t> Row(int y) const {
        std::vector<uint32_t> row;
        for (int x = 0; x < m_width; ++x) row.push_back(at(x, y));
        return row;
    }
    std::vector<uint32_t> Column(int x) const {
        std::vector<uint32_t> column;
        for (int y = 0; y < m_height; ++y) column.push_back(at(x, y));
        return column;
    }

private:
    int m_width, m_height;
    bool m_topDown;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    HDC m_dc = nullptr;
    uint32_t* m_bits = nullptr;
};

// Pixels as "x" for a value equal to the sentinel (unchanged) and the value in decimal otherwise,
// so mismatches print readably.
inline std::string Describe(const std::vector<uint32_t>& pixels, uint32_t sentinel) {
    std::string out;
    for (uint32_t p : pixels) {
        if (!out.empty()) out += ' ';
        out += p == sentinel ? std::string(".") : std::to_string(p);
    }
    return out;
}

}  // namespace drawtest
