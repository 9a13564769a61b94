#include "sections/SectionCache.h"

#include <cstdint>

#include "DibModule.h"

namespace DibNS {
namespace {

constexpr int kMaxSlots = 64;

struct Slot {
    HBITMAP section;
    void* bits;
    int width;
    int height;
    uint64_t bytes;
    uint64_t age;  // when it entered; the smallest is the oldest
};

// A fixed table under a critical section: no allocation, so neither offering nor taking can fail for memory.
// Entries are few (at most kMaxSlots), so a linear search costs nothing next to a section's pixels.
class Cache {
public:
    Cache() { InitializeCriticalSection(&m_cs); }
    // Kept sections are not deleted at unload: the graphics services may already be gone, and the process's
    // memory goes back to the system with it.
    ~Cache() { DeleteCriticalSection(&m_cs); }

    bool Take(int width, int height, HBITMAP* section, void** bits) {
        Lock lock(m_cs);
        int best = -1;
        for (int i = 0; i < m_count; ++i) {
            const Slot& s = m_slots[i];
            if (s.width == width && s.height == height && (best < 0 || s.age > m_slots[best].age)) best = i;
        }
        if (best < 0) return false;
        *section = m_slots[best].section;
        *bits = m_slots[best].bits;
        RemoveAt(best);
        return true;
    }

    bool Offer(HBITMAP section, void* bits, int width, int height) {
        const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
        HBITMAP evicted[kMaxSlots];
        int evictedCount = 0;
        bool kept = false;
        {
            Lock lock(m_cs);
            if (m_maxSections > 0 && bytes <= m_maxBytes) {
                while (m_count > 0 && (m_count >= m_maxSections || m_bytes + bytes > m_maxBytes))
                    evicted[evictedCount++] = RemoveOldest();
                m_slots[m_count++] = Slot{section, bits, width, height, bytes, ++m_clock};
                m_bytes += bytes;
                kept = true;
            }
        }
        // Deleted outside the lock: DeleteObject may take the graphics services' own locks.
        for (int i = 0; i < evictedCount; ++i) DeleteObject(evicted[i]);
        return kept;
    }

    void SetLimits(int maxSections, int64_t maxBytes) {
        HBITMAP evicted[kMaxSlots];
        int evictedCount = 0;
        {
            Lock lock(m_cs);
            m_maxSections = maxSections < 0 ? 0 : (maxSections > kMaxSlots ? kMaxSlots : maxSections);
            m_maxBytes = maxBytes < 0 ? 0 : static_cast<uint64_t>(maxBytes);
            while (m_count > 0 && (m_count > m_maxSections || m_bytes > m_maxBytes))
                evicted[evictedCount++] = RemoveOldest();
        }
        for (int i = 0; i < evictedCount; ++i) DeleteObject(evicted[i]);
    }

    void Flush() {
        HBITMAP evicted[kMaxSlots];
        int evictedCount = 0;
        {
            Lock lock(m_cs);
            while (m_count > 0) evicted[evictedCount++] = RemoveOldest();
        }
        for (int i = 0; i < evictedCount; ++i) DeleteObject(evicted[i]);
    }

    void Limits(int* maxSections, int64_t* maxBytes, int* count, int64_t* bytes) {
        Lock lock(m_cs);
        if (maxSections) *maxSections = m_maxSections;
        if (maxBytes) *maxBytes = static_cast<int64_t>(m_maxBytes);
        if (count) *count = m_count;
        if (bytes) *bytes = static_cast<int64_t>(m_bytes);
    }

private:
    class Lock {
    public:
        explicit Lock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
        ~Lock() { LeaveCriticalSection(&m_cs); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        CRITICAL_SECTION& m_cs;
    };

    void RemoveAt(int i) {
        m_bytes -= m_slots[i].bytes;
        m_slots[i] = m_slots[--m_count];
    }

    HBITMAP RemoveOldest() {
        int oldest = 0;
        for (int i = 1; i < m_count; ++i)
            if (m_slots[i].age < m_slots[oldest].age) oldest = i;
        HBITMAP section = m_slots[oldest].section;
        RemoveAt(oldest);
        return section;
    }

    CRITICAL_SECTION m_cs;
    Slot m_slots[kMaxSlots];
    int m_count = 0;
    uint64_t m_bytes = 0;
    uint64_t m_clock = 0;
    int m_maxSections = CDibBitmap::kDefaultCachedSections;
    uint64_t m_maxBytes = static_cast<uint64_t>(CDibBitmap::kDefaultCachedSectionBytes);
};

// Never destroyed: a bitmap that outlives the statics (one held by another static, destroyed at exit
// after this one would have been) still offers its section to a cache that is there.
Cache& TheCache() {
    static Cache* const cache = new Cache;
    return *cache;
}

}  // namespace

bool TakeCachedSection(int width, int height, HBITMAP* section, void** bits) {
    return TheCache().Take(width, height, section, bits);
}

bool OfferSectionToCache(HBITMAP section, void* bits, int width, int height) {
    // Whatever the graphics services still hold for this thread reaches the pixels before anyone else may
    // take the section.
    GdiFlush();
    return TheCache().Offer(section, bits, width, height);
}

void CDibBitmap::SetSectionCacheLimits(int maxSections, int64_t maxBytes) {
    TheCache().SetLimits(maxSections, maxBytes);
}

void CDibBitmap::GetSectionCacheState(int* maxSections, int64_t* maxBytes, int* cachedSections, int64_t* cachedBytes) {
    TheCache().Limits(maxSections, maxBytes, cachedSections, cachedBytes);
}

void CDibBitmap::ReleaseCachedSections() { TheCache().Flush(); }

}  // namespace DibNS
