// Making the program's allocations fail on purpose, to show that no allocation failure inside the
// library reaches the caller as an exception. The test programs that include this header also
// compile AllocationFailures.cpp, which replaces the global operator new.
#pragma once

#include <cstddef>

namespace dibtest {

// While alive, every allocation of at least `minimum` bytes (or of exactly `exactly` bytes) fails
// with std::bad_alloc, on every thread.
class FailingAllocations {
public:
    static FailingAllocations AtLeast(size_t minimum) { return FailingAllocations(minimum, 0); }
    static FailingAllocations Exactly(size_t exactly) { return FailingAllocations(static_cast<size_t>(-1), exactly); }
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
    FailingAllocations(FailingAllocations&& other) noexcept;

    static size_t Refused();  // allocations refused so far in the process

private:
    FailingAllocations(size_t minimum, size_t exactly);
    bool m_active = true;
};

}  // namespace dibtest
