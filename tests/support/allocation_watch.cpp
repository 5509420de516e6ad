// The test program's global operator new and delete: the usual ones, on malloc and free, which
// also tell the watch of the calling thread, if any.
#include "tests/support/allocation_watch.h"

// ThreadSanitizer's runtime brings its own operators and will not let a program replace them:
// under it the watch sees nothing.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ENVFILTER_OWN_OPERATORS 0
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ENVFILTER_OWN_OPERATORS 0
#endif
// A Windows DLL binds operator new and delete when it is linked (the plug-in links its runtime in
// statically): a program's replacements never see the plug-in's allocations there.
#if defined(_WIN32)
#define ENVFILTER_OWN_OPERATORS 0
#endif
#if !defined(ENVFILTER_OWN_OPERATORS)
#define ENVFILTER_OWN_OPERATORS 1
#endif

#include <cstddef>
#include <cstdlib>
#include <new>

namespace envtest {

namespace {
thread_local AllocationWatch* current = nullptr;
}

bool AllocationWatch::seesAllocations() { return ENVFILTER_OWN_OPERATORS != 0; }

AllocationWatch::AllocationWatch() { current = this; }
AllocationWatch::~AllocationWatch() { current = nullptr; }

const void* AllocationWatch::block(int i) const {
    return i >= 0 && i < allocated_ && i < kCapacity ? blocks_[i] : nullptr;
}

std::size_t AllocationWatch::blockSize(int i) const {
    return i >= 0 && i < allocated_ && i < kCapacity ? sizes_[i] : 0;
}

bool AllocationWatch::released(const void* p) const {
    for (int i = 0; i < releasedCount_ && i < kCapacity; ++i) {
        if (releases_[i] == p) {
            return true;
        }
    }
    return false;
}

bool AllocationWatch::refusingNow() { return current != nullptr && current->refusing_; }

void AllocationWatch::noteAllocation(void* p, std::size_t size) {
    AllocationWatch* watch = current;
    if (watch == nullptr) {
        return;
    }
    if (watch->allocated_ < kCapacity) {
        watch->blocks_[watch->allocated_] = p;
        watch->sizes_[watch->allocated_] = size;
    }
    ++watch->allocated_;
}

void AllocationWatch::noteRelease(void* p) {
    AllocationWatch* watch = current;
    if (watch == nullptr || p == nullptr) {
        return;
    }
    if (watch->releasedCount_ < kCapacity) {
        watch->releases_[watch->releasedCount_] = p;
    }
    ++watch->releasedCount_;
}

}  // namespace envtest

#if ENVFILTER_OWN_OPERATORS

namespace {

void* allocate(std::size_t size, std::size_t alignment = 0) noexcept {
    if (envtest::AllocationWatch::refusingNow()) {
        return nullptr;
    }
    if (size == 0) {
        size = 1;
    }
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else {
        p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    if (p != nullptr) {
        envtest::AllocationWatch::noteAllocation(p, size);
    }
    return p;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    void* p = allocate(size, alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void release(void* p) noexcept {
    envtest::AllocationWatch::noteRelease(p);
    std::free(p);
}

}  // namespace

// Every form, so that no runtime's own operators (a sanitizer's, say) are linked besides these.
using std::align_val_t;
using std::nothrow_t;
using std::size_t;

void* operator new(size_t n) { return allocateOrThrow(n); }
void* operator new[](size_t n) { return allocateOrThrow(n); }
void* operator new(size_t n, const nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const nothrow_t&) noexcept { return allocate(n); }
void* operator new(size_t n, align_val_t a) { return allocateOrThrow(n, size_t(a)); }
void* operator new[](size_t n, align_val_t a) { return allocateOrThrow(n, size_t(a)); }
void* operator new(size_t n, align_val_t a, const nothrow_t&) noexcept {
    return allocate(n, size_t(a));
}
void* operator new[](size_t n, align_val_t a, const nothrow_t&) noexcept {
    return allocate(n, size_t(a));
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, const nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const nothrow_t&) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, align_val_t) noexcept { release(p); }
void operator delete[](void* p, align_val_t) noexcept { release(p); }
void operator delete(void* p, align_val_t, const nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, align_val_t, const nothrow_t&) noexcept { release(p); }
void operator delete(void* p, size_t, align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, align_val_t) noexcept { release(p); }

#endif  // ENVFILTER_OWN_OPERATORS
