// The LV2 plug-in's run() allocates nothing, port changes included: every allocation of this
// program is counted while it runs. The LV2 library takes the C and C++ allocators from the
// process, so the replacements below see its requests too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "tests/lv2/loaded_lv2.h"
#include "tests/support/signals.h"

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void count() {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}
}  // namespace

extern "C" void* malloc(std::size_t size) {
    count();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    count();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    count();
    return __libc_realloc(p, size);
}
extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
void* operator new(std::size_t size) {
    count();
    if (void* p = __libc_malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(Lv2Allocation, RunAndPortChangesAllocateNothing) {
    envtest::StereoSignal input = envtest::musicLike(8192);
    input.left[100] = std::numeric_limits<float>::quiet_NaN();
    envtest::StereoSignal output(8192);
    envtest::Lv2Instance lv2(48000.0);

    counting = true;
    lv2.activate();
    float cutoff = 0.0f;
    for (std::uint32_t frames : {8192u, 1u, 0u, 512u}) {
        lv2.run(input.left.data(), input.right.data(), output.left.data(), output.right.data(),
                frames);
        lv2.control(kCutoff) = cutoff += 700.0f;
        lv2.control(kThreshold) = -cutoff / 100.0f;
        lv2.control(kDecayTime) = cutoff;
    }
    lv2.deactivate();
    counting = false;
    EXPECT_EQ(allocations.load(), 0);

    // The counter does count: a vector's growth shows.
    counting = true;
    std::vector<int> grows(1000);
    counting = false;
    EXPECT_GT(allocations.load(), 0);
}

}  // namespace
