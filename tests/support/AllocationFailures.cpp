/*
 * Routes the global new and delete operators through malloc and free, with Allocate deciding which
 * sizes to refuse. A FailingAllocations object sets the shared atomic limits and its destructor
 * lifts them; plain new turns a refusal into an exception, while the nothrow forms return null.
 */
#include "support/AllocationFailures.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_minimum{static_cast<size_t>(-1)};
std::atomic<size_t> g_exactly{0};
std::atomic<size_t> g_refused{0};

void* Allocate(size_t size) {
    const size_t exactly = g_exactly.load();
    if (size >= g_minimum.load() || (exactly != 0 && size == exactly)) {
        g_refused.fetch_add(1);
        return nullptr;
    }
    // malloc(0) may return null, which plain new would report as a failure, so zero becomes one
    // byte.
    return std::malloc(size ? size : 1);
}

}  // namespace

namespace dibtest {

FailingAllocations::FailingAllocations(size_t minimum, size_t exactly) {
    g_minimum = minimum;
    g_exactly = exactly;
}

// The moved-from object goes inactive, so its destructor leaves the limits in force.
FailingAllocations::FailingAllocations(FailingAllocations&& other) noexcept { other.m_active = false; }

FailingAllocations::~FailingAllocations() {
    if (!m_active) return;
    // Restores the defaults, not earlier limits, so guards must not overlap.
    g_minimum = static_cast<size_t>(-1);
    g_exactly = 0;
}

size_t FailingAllocations::Refused() { return g_refused.load(); }

}  // namespace dibtest

void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
