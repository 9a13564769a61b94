#include "MemoryDCPool.h"

namespace DibNS {

class CMemoryDCPool::ScopedLock {
public:
    explicit ScopedLock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~ScopedLock() { LeaveCriticalSection(&m_cs); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

CMemoryDCPool g_dcPool;

// Members are built before the body runs, in declaration order: the queue is default-constructed
// (it may allocate, and throw, while the critical section does not exist yet, so nothing leaks), then
// the body initialises the critical section, which cannot throw.
CMemoryDCPool::CMemoryDCPool() : m_maxQueued(kMaxQueued) { InitializeCriticalSection(&m_cs); }

// The body runs before the members are destroyed: the queue is emptied and the critical section
// deleted here, and the empty queue is destroyed after. Idle DCs are deliberately not deleted: at
// unload the graphics services may already be gone.
CMemoryDCPool::~CMemoryDCPool() {
    std::deque<HDC>().swap(m_dcQueue);
    DeleteCriticalSection(&m_cs);
}

HDC CMemoryDCPool::Acquire() {
    ScopedLock lock(m_cs);
    if (m_dcQueue.empty()) {
        // The pool's own screen DC: requested once per process, whatever the request returns, and
        // kept. A null screen DC still works: CreateCompatibleDC(NULL) means the screen.
        static bool requested = false;
        static HDC screen = nullptr;
        if (!requested) {
            requested = true;
            screen = GetDC(nullptr);
        }
        // A new DC goes straight to the caller: no queue storage is needed for it, so a shortage
        // of memory cannot make it fail here.
        return CreateCompatibleDC(screen);
    }
    HDC hdc = m_dcQueue.front();
    m_dcQueue.pop_front();
    return hdc;
}

void CMemoryDCPool::Release(HDC hdc) {
    ScopedLock lock(m_cs);
    if (static_cast<int>(m_dcQueue.size()) < m_maxQueued) {
        try {
            m_dcQueue.push_back(hdc);
            return;
        } catch (...) {
            // No memory to keep it idle: it is deleted like one beyond the limit.
        }
    }
    DeleteDC(hdc);
}

std::deque<HDC> CMemoryDCPool::Idle() {
    ScopedLock lock(m_cs);
    return m_dcQueue;
}

}  // namespace DibNS
