// The one way the drawing operations borrow a memory DC: take it from the pool, select a section into
// it, draw, put the previous selection back, give the DC back.
#pragma once

#include "core/MemoryDCPool.h"

namespace DibNS {

// A pooled DC for the length of a scope, with at most one object selected into it. The DC is taken
// on construction; leaving the scope, normally or by an exception, first puts the previous selection
// back and then gives the DC back, so a DC never returns to the pool with our bitmap in it. An
// operation that needs two declares the target's first: it is then taken first and given back last.
//
// Nothing is selected into a null DC (the pool's failed creation, carried through and never given
// back) or for a null object; Selected() is false then, and also when the graphics service refused
// (a section selected into another DC). Callers draw only when the selection took: otherwise the
// DC's default 1x1 bitmap, shared by every new memory DC, would be drawn on or from.
class CBorrowedDC {
public:
    explicit CBorrowedDC(HGDIOBJ object = nullptr, CMemoryDCPool& pool = g_dcPool) : m_dc(pool) { Select(object); }
    ~CBorrowedDC() { Deselect(); }
    CBorrowedDC(const CBorrowedDC&) = delete;
    CBorrowedDC& operator=(const CBorrowedDC&) = delete;

    HDC Get() const { return m_dc.Get(); }
    // The DC's record of its background mode and text colour (see PooledDCState).
    PooledDCState& State() { return m_dc.State(); }
    bool Selected() const { return m_previous != nullptr; }

    // Selects object, for a DC taken before the object exists. Does nothing while something is selected.
    bool Select(HGDIOBJ object) {
        if (!m_previous && m_dc.Get() && object) m_previous = SelectObject(m_dc.Get(), object);
        return Selected();
    }
    // Puts the previous selection back before the scope ends, as before deleting the selected object.
    void Deselect() {
        if (m_previous) SelectObject(m_dc.Get(), m_previous);
        m_previous = nullptr;
    }

private:
    CPooledDC m_dc;  // declared first: given back after the selection is undone
    HGDIOBJ m_previous = nullptr;
};

}  // namespace DibNS
