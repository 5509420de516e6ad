// The test program's global operator new and delete: the usual ones, on malloc and free, which
// also tell the watch of the calling thread, if any.
#include "tests/support/allocation_watch.h"

#include <cstdlib>
#include <new>

namespace envtest {

namespace {
thread_local AllocationWatch* current = nullptr;
}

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

namespace {

void* allocate(std::size_t size) noexcept {
    if (envtest::AllocationWatch::refusingNow()) {
        return nullptr;
    }
    void* p = std::malloc(size != 0 ? size : 1);
    if (p != nullptr) {
        envtest::AllocationWatch::noteAllocation(p, size);
    }
    return p;
}

void release(void* p) noexcept {
    envtest::AllocationWatch::noteRelease(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
