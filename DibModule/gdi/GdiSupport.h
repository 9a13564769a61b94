// Helpers of the operations that draw through a pooled memory DC.
#pragma once

#include "core/DibBitmapData.h"

#include <cstdint>

namespace DibNS {

// Selects an object into a DC and puts the previous selection back on Restore() or when the scope
// ends, so a DC never goes back to the pool with our bitmap in it. Nothing is selected into a null
// DC or for a null object; Selected() is false then, and also when the graphics service refused
// (a section selected into another DC). Callers draw only when the selection took: otherwise the
// DC's default 1x1 bitmap, shared by every new memory DC, would be drawn on or from.
class ScopedSelect {
public:
    ScopedSelect(HDC hdc, HGDIOBJ object)
        : m_hdc(hdc), m_previous(hdc && object ? SelectObject(hdc, object) : nullptr) {}
    ~ScopedSelect() { Restore(); }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;

    bool Selected() const { return m_previous != nullptr; }
    void Restore() {
        if (m_previous) SelectObject(m_hdc, m_previous);
        m_previous = nullptr;
    }

private:
    HDC m_hdc;
    HGDIOBJ m_previous;
};

// to - from in 32-bit two's-complement arithmetic, as the graphics services receive extents; it
// wraps where the exact difference does not fit instead of overflowing.
inline int Extent(LONG from, LONG to) {
    return static_cast<int>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

inline bool HasSection(const CDibBitmap* bitmap) {
    return bitmap && DibBitmapAccess::Of(*bitmap).hBitmap != nullptr;
}

}  // namespace DibNS
