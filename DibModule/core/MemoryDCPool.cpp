#include "MemoryDCPool.h"

#include <cstdint>

namespace DibNS {
namespace {

// A new memory DC compatible with the pool's own screen DC. The screen DC is requested once per process,
// whatever the request returns, and kept; a null one still works: CreateCompatibleDC(NULL) means the
// screen. Every pool makes its DCs under one lock for the process: the screen DC is shared, and a DC may be
// used by one thread at a time (some implementations fail a call on a DC that another thread is inside).
// Only making a DC takes the lock; taking an idle one and giving one back do not.
HDC NewMemoryDC() {
    struct CreationLock {
        CRITICAL_SECTION cs;
        CreationLock() { InitializeCriticalSection(&cs); }  // never deleted: DCs may be made until the end
    };
    static CreationLock lock;
    EnterCriticalSection(&lock.cs);
    static const HDC screen = GetDC(nullptr);
    const HDC hdc = CreateCompatibleDC(screen);
    LeaveCriticalSection(&lock.cs);
    return hdc;
}

}  // namespace

CMemoryDCPool g_dcPool;

// Every cell is free for the first lap of the ring: cell i is written by the i-th Release.
CMemoryDCPool::CMemoryDCPool() {
    for (std::size_t i = 0; i < kMaxQueued; ++i) m_cells[i].sequence.store(i, std::memory_order_relaxed);
}

// Idle DCs are deliberately not deleted: at unload the graphics services may already be gone.
CMemoryDCPool::~CMemoryDCPool() = default;

// A cell's sequence says whose turn it is: pos + 1 once the DC of Release number pos is in it (the Acquire
// of turn pos may take it), pos + kMaxQueued once that Acquire has taken it (the Release of turn
// pos + kMaxQueued may fill it). Claiming a turn is one compare-and-swap of the head or the tail; the DC
// itself is published by the release store of the sequence and read after its acquire load.
HDC CMemoryDCPool::Acquire(PooledDCState* state) {
    std::size_t pos = m_head.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = m_cells[pos % kMaxQueued];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto lag = static_cast<std::intptr_t>(sequence - (pos + 1));
        if (lag == 0) {
            if (m_head.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                const HDC hdc = cell.hdc;
                if (state) *state = cell.state;
                cell.sequence.store(pos + kMaxQueued, std::memory_order_release);
                return hdc;
            }
        } else if (lag < 0) {
            // Nothing idle (or a Release still writing its DC): a new DC goes straight to the caller.
            if (state) *state = PooledDCState{};
            return NewMemoryDC();
        } else {
            pos = m_head.load(std::memory_order_relaxed);  // another Acquire took this turn
        }
    }
}

void CMemoryDCPool::Release(HDC hdc, const PooledDCState& state) {
    std::size_t pos = m_tail.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = m_cells[pos % kMaxQueued];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto lag = static_cast<std::intptr_t>(sequence - pos);
        if (lag == 0) {
            if (m_tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                cell.hdc = hdc;
                cell.state = state;
                cell.sequence.store(pos + 1, std::memory_order_release);
                return;
            }
        } else if (lag < 0) {
            // kMaxQueued idle already (or an Acquire still taking one): this one is deleted.
            DeleteDC(hdc);
            return;
        } else {
            pos = m_tail.load(std::memory_order_relaxed);  // another Release took this turn
        }
    }
}

std::deque<HDC> CMemoryDCPool::Idle() {
    std::deque<HDC> idle;
    const std::size_t tail = m_tail.load(std::memory_order_acquire);
    for (std::size_t pos = m_head.load(std::memory_order_acquire); pos != tail; ++pos) {
        const Cell& cell = m_cells[pos % kMaxQueued];
        if (cell.sequence.load(std::memory_order_acquire) == pos + 1) idle.push_back(cell.hdc);
    }
    return idle;
}

}  // namespace DibNS
