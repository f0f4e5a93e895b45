/*
 * Routes the global new and delete through malloc and free, with a size cap that a test can set
 * for its own thread. The throwing and nothrow forms share one check and differ only in how they
 * report failure. Cap and count are per thread, so a ScopedAllocationLimit must end on the thread
 * that made it.
 */
#include "AllocationLimit.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
thread_local std::size_t limit = kNoLimit;
thread_local int refused = 0;

void* Allocate(std::size_t size) noexcept {
    // Each request is judged alone, not as a running total: under a limit of 100, 100 bytes pass
    // and 101 are refused.
    if (size > limit) {
        ++refused;
        return nullptr;
    }
    // malloc(0) may return null, which the caller would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
    if (void* p = Allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

ScopedAllocationLimit::ScopedAllocationLimit(std::size_t bytes) {
    limit = bytes;
    refused = 0;
}

ScopedAllocationLimit::~ScopedAllocationLimit() {
    // Lifts the cap entirely, even one set by an enclosing object; the refusal count stays
    // readable.
    limit = kNoLimit;
}

int ScopedAllocationLimit::refusals() {
    return refused;
}

// Every plain form is replaced, and all take their memory from malloc, so that whichever form
// allocates, the matching release is free (a sanitizer checks that pairing).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
