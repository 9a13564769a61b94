// The process-wide pool of memory DCs that the drawing operations borrow to select a bitmap into.
#pragma once

#include "DibPlatform.h"

#include <atomic>
#include <cstddef>
#include <deque>

namespace DibNS {

// What the library knows of a pooled DC's attributes that text drawing sets and leaves set: the
// background mode and the text colour. A DC's record travels with it through the pool, so a text call
// changes them only when they differ from what it needs. 0 and CLR_INVALID mean not known (a new DC,
// or one given back without a record): the next text call sets them. Only the text operations change
// these two attributes on a pooled DC; every other user keeps the record it was given.
struct PooledDCState {
    int bkMode = 0;
    COLORREF textColor = CLR_INVALID;
};

// The idle DCs wait in a ring of kMaxQueued cells that Acquire and Release claim turns in by one
// compare-and-swap each (a bounded first-in first-out queue without a lock): taking an idle DC and giving
// one back never block, allocate or fail; only making a new DC takes a lock. Under contention a call may
// see the ring empty or full while another call is halfway through its turn; it then makes a new DC or
// deletes the one given back, so there are never more than kMaxQueued idle.
class CMemoryDCPool {
public:
    CMemoryDCPool();
    ~CMemoryDCPool();
    CMemoryDCPool(const CMemoryDCPool&) = delete;
    CMemoryDCPool& operator=(const CMemoryDCPool&) = delete;

    // A memory DC compatible with the screen: the one idle longest, or a new one when none is idle.
    // Null when a new DC cannot be made. The caller owns it until Release. When state is given, it gets
    // the record the DC was given back with (an unknown one for a new DC).
    HDC Acquire(PooledDCState* state = nullptr);
    // Takes a DC back: kept idle while fewer than kMaxQueued are, deleted otherwise. Only non-null
    // DCs, each once, with their selections restored; state is kept with the DC for its next user.
    void Release(HDC hdc, const PooledDCState& state = PooledDCState{});

    // Idle DCs, oldest first (for tests; exact while no other thread uses the pool).
    std::deque<HDC> Idle();

    static constexpr std::size_t kMaxQueued = 4;  // a power of two: a turn's cell stays put when the count wraps

private:
    struct Cell {
        std::atomic<std::size_t> sequence{0};
        HDC hdc = nullptr;
        PooledDCState state;
    };

    Cell m_cells[kMaxQueued];
    std::atomic<std::size_t> m_head{0};  // the next Acquire's turn
    std::atomic<std::size_t> m_tail{0};  // the next Release's turn
};

// The pool every operation uses: a namespace-scope object, so it is built by dynamic initialisation.
// In the DLL the C runtime's entry point runs the DLL's initialisers before it calls DllMain with
// DLL_PROCESS_ATTACH, and so before any caller can reach an operation; it runs the destructors after
// DllMain's DLL_PROCESS_DETACH. In the shared object the initialisers run when it is loaded, before
// dlopen returns or main starts. Where the library's objects are linked into a program (the tests),
// the pool is built before main, in no set order against other translation units' globals: no global
// constructor or destructor elsewhere may draw through it. DCs still idle at destruction are not
// deleted (the process or the library is going away with them).
extern CMemoryDCPool g_dcPool;

// Holds a borrowed DC and gives it back when the scope is left, normally or by an exception.
class CPooledDC {
public:
    // Takes a DC from the pool, with its record.
    explicit CPooledDC(CMemoryDCPool& pool = g_dcPool) : m_pool(pool) { m_hdc = pool.Acquire(&m_state); }
    // Holds a DC the caller took, with an unknown record.
    explicit CPooledDC(HDC hdc, CMemoryDCPool& pool = g_dcPool) : m_hdc(hdc), m_pool(pool) {}
    ~CPooledDC() {
        if (m_hdc) m_pool.Release(m_hdc, m_state);
        m_hdc = nullptr;
    }
    CPooledDC(const CPooledDC&) = delete;
    CPooledDC& operator=(const CPooledDC&) = delete;

    HDC Get() const { return m_hdc; }
    // The DC's record: whoever changes the background mode or the text colour of the DC updates it.
    PooledDCState& State() { return m_state; }
    // Stops the guard from giving the DC back; the caller releases it itself.
    HDC Disarm() {
        HDC hdc = m_hdc;
        m_hdc = nullptr;
        return hdc;
    }

private:
    HDC m_hdc = nullptr;
    CMemoryDCPool& m_pool;
    PooledDCState m_state;
};

}  // namespace DibNS
