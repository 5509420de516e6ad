// The Windows DLL's own operator new and delete: the C library's malloc and free, and nothing
// else.
//
// The DLL carries its C++ runtime inside (linked in statically), so these are the DLL's alone and
// the host's are not touched. The runtime's own nothrow new calls the throwing one and catches its
// bad_alloc; throwing takes a lock of the runtime's thread library that needs memory itself, so
// with no memory left `main` recursed until the stack overflowed instead of giving null. The
// plug-in creates its object with nothrow new and never throws: here that is a plain malloc.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
