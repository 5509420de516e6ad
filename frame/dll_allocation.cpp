// The Windows DLL's own operator new and delete: the C library's malloc and free, and nothing
// else. The DLL carries its C++ runtime inside (linked in statically), so these are the DLL's
// alone and the host's are not touched. Nothrow new is a plain malloc that gives null when memory
// runs out: the runtime's own calls the throwing new, whose throw needs memory itself.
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
