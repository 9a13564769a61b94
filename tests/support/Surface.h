// A 32-bit DIB section selected into its own memory DC, with pixel access in top-down coordinates whatever
// its storage order, for the tests that call the graphics services directly (softgdi's own and those that
// run on both builds). The readers flush the calling thread's pending drawing first.
#pragma once

#include <DibPlatform.h>

#include "support/Bitmaps.h"

#include <cstdint>
#include <vector>

namespace dibtest {

class Surface {
public:
    // topDown selects the storage order (a negative biHeight); coordinates are top-down either way.
    Surface(int width, int height, bool topDown = false) : m_width(width), m_height(height), m_topDown(topDown) {
        const BITMAPINFO info = SectionInfo(width, topDown ? -height : height);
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
    int height() const { return m_height; }

    // The pixels in memory order (bottom row first when bottom-up).
    uint32_t* Bits() {
        GdiFlush();
        return m_bits;
    }
    uint32_t& at(int x, int y) { return m_bits[static_cast<size_t>(m_topDown ? y : m_height - 1 - y) * m_width + x]; }
    uint32_t at(int x, int y) const { return const_cast<Surface*>(this)->at(x, y); }
    uint32_t Get(int x, int y) {
        GdiFlush();
        return at(x, y);
    }

    void Fill(uint32_t pixel) {
        GdiFlush();
        for (int i = 0; i < m_width * m_height; ++i) m_bits[i] = pixel;
    }
    // Pixel (x, y) = base + 16 * y + x, so a value names its position.
    void Number(uint32_t base = 0) {
        GdiFlush();
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) at(x, y) = base + static_cast<uint32_t>(16 * y + x);
    }
    // The rows top first, to compare with a table.
    std::vector<uint32_t> Pixels() {
        GdiFlush();
        std::vector<uint32_t> out;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) out.push_back(at(x, y));
        return out;
    }
    std::vector<uint32_t> Row(int y) const {
        GdiFlush();
        std::vector<uint32_t> row;
        for (int x = 0; x < m_width; ++x) row.push_back(at(x, y));
        return row;
    }
    std::vector<uint32_t> Column(int x) const {
        GdiFlush();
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

}  // namespace dibtest
