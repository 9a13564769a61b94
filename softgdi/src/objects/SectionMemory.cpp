// Pixel memory of bitmaps: small blocks from the heap, large ones mapped on their own and cached.
#include "objects/SectionMemory.h"

#include <softgdi/sections.h>

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define SOFTGDI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOFTGDI_ASAN 1
#endif
#endif
#if defined(SOFTGDI_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace softgdi {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMappedUnit = size_t(64) << 10;
constexpr size_t kLazyFreeMin = size_t(32) << 20;
constexpr size_t kSmallAlign = 64;  // two small bitmaps are then 0 or >= 64 bytes apart modulo a page

// Mapped blocks bypass the sanitizer's allocator; a cached one is poisoned so that a pointer kept
// after DeleteObject is still caught, and unpoisoned before it is used again or unmapped (a later
// mapping at the same address must not inherit the poison).
void Poison(uint8_t* block, size_t length) {
#if defined(SOFTGDI_ASAN)
    ASAN_POISON_MEMORY_REGION(block, length);
#else
    (void)block;
    (void)length;
#endif
}
void Unpoison(uint8_t* block, size_t length) {
#if defined(SOFTGDI_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(block, length);
#else
    (void)block;
    (void)length;
#endif
}

// The size class of a mapped block: whole huge pages from 2 MiB up, 64 KiB units below.
size_t MappedLength(size_t bytes) {
    const size_t unit = bytes >= kHugePage ? kHugePage : kMappedUnit;
    return (bytes + unit - 1) / unit * unit;
}

// A fresh anonymous mapping (zero-filled by the kernel), aligned to a huge page when it spans one.
uint8_t* Map(size_t length) {
    const bool huge = length >= kHugePage;
    const size_t slack = huge ? kHugePage : 0;
    void* raw = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = huge ? (start + kHugePage - 1) & ~(kHugePage - 1) : start;
    const uintptr_t end = start + length + slack;
    if (aligned > start) munmap(raw, aligned - start);
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
#if defined(MADV_HUGEPAGE)
    // Advice only: without huge pages the block works the same, one small page at a time.
    if (huge) madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<uint8_t*>(aligned);
}

void Unmap(uint8_t* block, size_t length) {
    Unpoison(block, length);
    munmap(block, length);
}

// Recently freed mapped blocks, oldest first. Never destroyed: sections may be deleted by other
// static destructors at exit.
struct Cache {
    struct Entry {
        uint8_t* block;
        size_t length;
    };
    std::mutex lock;
    Entry entries[kPixelCacheBlocks];
    size_t count = 0;
    size_t bytes = 0;

    // The most recently freed block of the class (the warmest), or null.
    uint8_t* Take(size_t length) {
        std::lock_guard<std::mutex> hold(lock);
        for (size_t i = count; i-- > 0;) {
            if (entries[i].length != length) continue;
            uint8_t* block = entries[i].block;
            for (size_t j = i + 1; j < count; ++j) entries[j - 1] = entries[j];
            --count;
            bytes -= length;
            return block;
        }
        return nullptr;
    }
    // Keeps the block, first pushing out the oldest ones beyond the limits into evicted (unmapped by
    // the caller, outside the lock). Returns how many were pushed out.
    size_t Put(uint8_t* block, size_t length, Entry (&evicted)[kPixelCacheBlocks]) {
        std::lock_guard<std::mutex> hold(lock);
        size_t out = 0;
        while (count > 0 && (count == kPixelCacheBlocks || bytes + length > kPixelCacheBytes)) {
            evicted[out++] = entries[0];
            bytes -= entries[0].length;
            for (size_t j = 1; j < count; ++j) entries[j - 1] = entries[j];
            --count;
        }
        entries[count++] = Entry{block, length};
        bytes += length;
        return out;
    }
    size_t TakeAll(Entry (&all)[kPixelCacheBlocks]) {
        std::lock_guard<std::mutex> hold(lock);
        const size_t n = count;
        for (size_t i = 0; i < n; ++i) all[i] = entries[i];
        count = 0;
        bytes = 0;
        return n;
    }
    size_t Bytes() {
        std::lock_guard<std::mutex> hold(lock);
        return bytes;
    }
};

Cache& TheCache() {
    static Cache* cache = new Cache;
    return *cache;
}

void ReleaseAll() {
    Cache::Entry all[kPixelCacheBlocks];
    const size_t n = TheCache().TakeAll(all);
    for (size_t i = 0; i < n; ++i) Unmap(all[i].block, all[i].length);
}

}  // namespace

uint8_t* AllocatePixels(size_t bytes, bool zeroed) {
    if (bytes == 0) return nullptr;
    if (bytes < kMappedPixelsMin) {
        void* block = aligned_alloc(kSmallAlign, (bytes + kSmallAlign - 1) / kSmallAlign * kSmallAlign);
        if (block && zeroed) memset(block, 0, bytes);
        return static_cast<uint8_t*>(block);
    }
    const size_t length = MappedLength(bytes);
    if (uint8_t* block = TheCache().Take(length)) {
        Unpoison(block, length);
        // Memory already faulted in costs one pass to clear, far less than a fresh page's fault.
        if (zeroed) memset(block, 0, bytes);
        return block;
    }
    uint8_t* block = Map(length);
    if (!block) {
        // The system is short of memory: give back what the cache holds, then try once more.
        ReleaseAll();
        block = Map(length);
    }
    return block;
}

void FreePixels(uint8_t* block, size_t bytes) {
    if (!block) return;
    // Below the mapped size every block is the heap's (also a small block calloc'ed elsewhere).
    if (bytes < kMappedPixelsMin) {
        free(block);
        return;
    }
    const size_t length = MappedLength(bytes);
    if (length > kPixelCacheBytes) {
        Unmap(block, length);
        return;
    }
#if defined(MADV_FREE)
    // The kernel may take the pages of a big block back when memory runs short (they then come back
    // zero-filled); until it does, reusing them costs no fault. Below kLazyFreeMin the advice costs
    // more than it saves (measured: a fifth of a 1080p copy) and such blocks are few and bounded.
    if (length >= kLazyFreeMin) madvise(block, length, MADV_FREE);
#endif
    Poison(block, length);
    Cache::Entry evicted[kPixelCacheBlocks];
    const size_t n = TheCache().Put(block, length, evicted);
    for (size_t i = 0; i < n; ++i) Unmap(evicted[i].block, evicted[i].length);
}

}  // namespace softgdi

extern "C" size_t softgdi_cached_section_bytes(void) { return softgdi::TheCache().Bytes(); }

extern "C" void softgdi_release_cached_sections(void) { softgdi::ReleaseAll(); }
