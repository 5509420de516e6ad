// The audio calls allocate nothing: every allocation of this program is counted while they run.
//
// The plug-in library takes the C and C++ allocators from the process, so the replacements below
// see its requests too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/support/loaded_plugin.h"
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

using envtest::LoadedPlugin;

using AudioAllocation = LoadedPlugin;

TEST_F(AudioAllocation, AudioCallsAndParameterChangesAllocateNothing) {
    envtest::StereoSignal input = envtest::musicLike(8192);
    input.left[100] = std::numeric_limits<float>::quiet_NaN();
    envtest::StereoSignal output(8192);
    float* inputs[] = {input.left.data(), input.right.data()};
    float* outputs[] = {output.left.data(), output.right.data()};

    counting = true;
    for (std::int32_t frames : {8192, 1, 0, 512}) {
        instance->processReplacing(inputs, outputs, frames);
        instance->process(inputs, outputs, frames);
        instance->setParameter(0, 0.3f);
        instance->setParameter(3, 0.7f);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);

    // The counter does count: a vector's growth shows.
    counting = true;
    std::vector<int> grows(1000);
    counting = false;
    EXPECT_GT(allocations.load(), 0);
}

}  // namespace
