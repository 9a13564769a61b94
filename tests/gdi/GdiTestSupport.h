// Fixtures of the tests of the operations that draw through pooled DCs (and the layouts built on
// them): a caller's DC, the state of the DC pool, and ways to make the pool hand out null DCs.
#pragma once

#include "core/MemoryDCPool.h"
#include "support/LiveObjects.h"
#include "support/Bitmaps.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace gditest {

using DibNS::CDibBitmap;
using DibNS::g_dcPool;

// Reads pixels only after the graphics services have finished (Windows may batch drawing calls).
inline uint32_t Pixel(const CDibBitmap& bitmap, int x, int y) {
    GdiFlush();
    return dibtest::PixelAt(bitmap, x, y);
}

inline CDibBitmap Make(int width, int height, uint32_t fill) { return dibtest::Filled(width, height, fill); }

// A pixel that names its position: x in the low byte, y in the next, alpha 0 (what a colour-keyed
// copy leaves on every build). The rest varies with base.
inline uint32_t Named(int x, int y, uint32_t base = 0) {
    return ((base & 0xFF) << 16) | (static_cast<uint32_t>(y & 0xFF) << 8) | static_cast<uint32_t>(x & 0xFF);
}

inline CDibBitmap MakeNamed(int width, int height, uint32_t base = 0) {
    CDibBitmap bitmap = Make(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) dibtest::SetPixelAt(bitmap, x, y, Named(x, y, base));
    return bitmap;
}

// A caller's memory DC drawing on a bitmap of its own, as a window's DC would be in an application.
class CallerDC {
public:
    CallerDC(int width, int height, uint32_t fill) : m_bitmap(Make(width, height, fill)), m_dc(m_bitmap.GetHandle()) {}

    HDC dc() const { return m_dc.Get(); }
    const CDibBitmap& bitmap() const { return m_bitmap; }
    uint32_t at(int x, int y) const { return Pixel(m_bitmap, x, y); }

private:
    CDibBitmap m_bitmap;  // made before the DC selects it and deleted after the DC lets it go
    dibtest::HoldingDC m_dc;
};

// The bitmap every new memory DC starts with (a shared 1x1 monochrome one).
inline HGDIOBJ DefaultBitmap() {
    HDC probe = CreateCompatibleDC(nullptr);
    HGDIOBJ bitmap = GetCurrentObject(probe, OBJ_BITMAP);
    DeleteDC(probe);
    return bitmap;
}

// Takes every idle DC out of the pool, drops the null ones, and gives the others back.
inline void ScrubPool() {
    std::vector<HDC> out;
    while (!g_dcPool.Idle().empty()) out.push_back(g_dcPool.Acquire());
    for (HDC hdc : out)
        if (hdc) g_dcPool.Release(hdc);
}

// Makes sure at least `count` DCs are idle in the pool, so an operation takes existing ones.
inline void WarmPool(size_t count = 2) {
    ScrubPool();
    std::vector<HDC> out;
    while (out.size() < count) out.push_back(g_dcPool.Acquire());
    for (HDC hdc : out) g_dcPool.Release(hdc);
}

// While alive, the pool's next Acquire calls return the given sequence (null entries stand for a
// failed DC creation); afterwards the pool gets its DCs back and loses the unused null entries.
class ScriptedPool {
public:
    explicit ScriptedPool(std::vector<bool> nullAt) {
        while (!g_dcPool.Idle().empty()) m_held.push_back(g_dcPool.Acquire());
        for (bool isNull : nullAt) {
            if (isNull) {
                g_dcPool.Release(nullptr);  // the queue takes it untested, as a failed creation leaves it
            } else {
                HDC hdc = CreateCompatibleDC(nullptr);
                m_made.push_back(hdc);
                g_dcPool.Release(hdc);
            }
        }
    }
    ~ScriptedPool() {
        ScrubPool();
        for (HDC hdc : m_held)
            if (hdc) g_dcPool.Release(hdc);
    }
    ScriptedPool(const ScriptedPool&) = delete;
    ScriptedPool& operator=(const ScriptedPool&) = delete;

private:
    std::vector<HDC> m_held;
    std::vector<HDC> m_made;
};

// What must hold after any operation: no graphics object more than before (besides DCs the pool now
// keeps idle), and every idle DC holding the bitmap it was created with.
class Invariants {
public:
    Invariants() : m_default(DefaultBitmap()) { Record(); }

    void Record() {
        const int idle = static_cast<int>(g_dcPool.Idle().size());
        m_memDCs = Count(OBJ_MEMDC, idle);
        m_bitmaps = dibtest::LiveObjects(OBJ_BITMAP);
        m_brushes = dibtest::LiveObjects(OBJ_BRUSH);
        m_regions = dibtest::LiveObjects(OBJ_REGION);
        m_total = Total(idle);
    }

    void Check(const char* what) const {
        SCOPED_TRACE(what);
        const std::deque<HDC> idle = g_dcPool.Idle();
        for (HDC hdc : idle) {
            ASSERT_NE(hdc, nullptr);
            EXPECT_EQ(GetCurrentObject(hdc, OBJ_BITMAP), m_default) << "a pooled DC kept a selection";
        }
        const int n = static_cast<int>(idle.size());
        EXPECT_EQ(Count(OBJ_MEMDC, n), m_memDCs) << "memory DCs";
        EXPECT_EQ(dibtest::LiveObjects(OBJ_BITMAP), m_bitmaps) << "bitmaps";
        EXPECT_EQ(dibtest::LiveObjects(OBJ_BRUSH), m_brushes) << "brushes";
        EXPECT_EQ(dibtest::LiveObjects(OBJ_REGION), m_regions) << "regions";
        EXPECT_EQ(Total(n), m_total) << "objects in all";
    }

    // The bitmaps are selected nowhere: a fresh DC can take each of them.
    static void CheckSelectable(const char* what, std::initializer_list<const CDibBitmap*> bitmaps) {
        SCOPED_TRACE(what);
        HDC probe = CreateCompatibleDC(nullptr);
        for (const CDibBitmap* bitmap : bitmaps) {
            if (!bitmap || !bitmap->GetHandle()) continue;
            HGDIOBJ previous = SelectObject(probe, bitmap->GetHandle());
            EXPECT_NE(previous, nullptr) << "a bitmap is still selected somewhere";
            if (previous) SelectObject(probe, previous);
        }
        DeleteDC(probe);
    }

private:
    static int Count(DWORD type, int idle) {
        const int n = dibtest::LiveObjects(type);
        return n < 0 ? -1 : n - idle;
    }
    static int Total(int idle) {
        const int n = dibtest::LiveObjectsTotal();
        return n < 0 ? -1 : n - idle;
    }

    HGDIOBJ m_default;
    int m_memDCs = 0, m_bitmaps = 0, m_brushes = 0, m_regions = 0, m_total = 0;
};

}  // namespace gditest
