#pragma once

#include <cstddef>

// A test program that lists AllocationLimit.cpp among its sources replaces the global operator
// new and delete, so that a test can make large allocations fail as they would when memory runs
// out. Only the thread that set a limit is affected; the local server's threads are not.
class ScopedAllocationLimit {
public:
    // From now until destruction, an allocation of more than `bytes` on this thread throws
    // std::bad_alloc (operator new) or gives null (the nothrow forms).
    explicit ScopedAllocationLimit(std::size_t bytes);
    ~ScopedAllocationLimit();
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

    // How many allocations the limit has refused so far.
    static int refusals();
};
