// Counts every allocation of the whole process, on every thread, while counting is on: a program
// that links counting_allocator.cpp replaces the C library's malloc, calloc, realloc and memalign
// and the global operator new with counting ones, and a library loaded into it binds to them.
// glibc only, and not in the sanitizer builds, whose runtimes own the allocators.
#pragma once

namespace envtest {

void startCountingAllocations();
void stopCountingAllocations();
// Every allocation counted so far, from the start of the program.
long countedAllocations();

// The allocations counted while `work` runs.
template <typename Work>
long allocationsDuring(Work work) {
    const long before = countedAllocations();
    startCountingAllocations();
    work();
    stopCountingAllocations();
    return countedAllocations() - before;
}

}  // namespace envtest
