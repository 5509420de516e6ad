// The counting allocators: see counting_allocator.h.
#include "tests/support/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Each replacement adds one to a shared atomic total while the switch is on, then forwards to
// glibc's own `__libc_` entry point, since calling the public name would recurse.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
// Runs inside malloc, so it must not allocate. It comes before the request, so failed ones count
// too.
void count() {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}
}  // namespace

namespace envtest {

void startCountingAllocations() { counting = true; }
void stopCountingAllocations() { counting = false; }
long countedAllocations() { return allocations.load(); }

}  // namespace envtest

extern "C" void* malloc(std::size_t size) {
    count();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    count();
    return __libc_calloc(n, size);
}
// Counts one per call, even when the block shrinks or stays in place.
extern "C" void* realloc(void* p, std::size_t size) {
    count();
    return __libc_realloc(p, size);
}
extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
// Bypasses the malloc above, so one new counts once, not twice. Size 0 becomes 1 because new must
// not return null.
void* operator new(std::size_t size) {
    count();
    if (void* p = __libc_malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
