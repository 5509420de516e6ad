// Sees every allocation and release that the watching thread makes through the global operator
// new and delete, the plug-in library's included: the test program replaces those operators, and
// a library loaded into it binds to the replacements.
//
// Used to show what a host cannot see through the record: that `main` made no object, or that
// closing an instance released the object's memory; and to make allocations fail.
#pragma once

#include <cstddef>

namespace envtest {

class AllocationWatch {
public:
    // False in a program whose runtime keeps the operators to itself (ThreadSanitizer's): there
    // a watch sees nothing and refuses nothing.
    static bool seesAllocations();

    AllocationWatch();  // starts watching this thread; watches do not nest
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    // From now on every allocation of this thread fails, as when no memory can be had: the
    // nothrow forms give null and the others throw.
    void refuseAllocations() { refusing_ = true; }

    int allocations() const { return allocated_; }
    // The block of allocation i (from 0, in order), or null past the last one seen.
    const void* block(int i) const;
    std::size_t blockSize(int i) const;
    // Whether the watch saw the block that starts at `p` released.
    bool released(const void* p) const;

    // Called by the replaced operators.
    static bool refusingNow();
    static void noteAllocation(void* p, std::size_t size);
    static void noteRelease(void* p);

private:
    static constexpr int kCapacity = 64;
    const void* blocks_[kCapacity] = {};
    std::size_t sizes_[kCapacity] = {};
    const void* releases_[kCapacity] = {};
    int allocated_ = 0;
    int releasedCount_ = 0;
    bool refusing_ = false;
};

}  // namespace envtest
