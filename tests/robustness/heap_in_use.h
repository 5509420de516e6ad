// Bytes the process has allocated and not yet freed, where that is known exactly: from the
// sanitizer's allocator, which replaces malloc in the sanitizer builds. glibc's own figures count
// chunks parked in its per-thread caches as in use, so without a sanitizer there is no figure.
#pragma once

#include <cstddef>
#include <optional>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ENVTEST_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ENVTEST_SANITIZER_ALLOCATOR 1
#endif

#if defined(ENVTEST_SANITIZER_ALLOCATOR)
#include <sanitizer/allocator_interface.h>
#endif

namespace envtest {

inline std::optional<std::size_t> heapInUse() {
#if defined(ENVTEST_SANITIZER_ALLOCATOR)
    return __sanitizer_get_current_allocated_bytes();
#else
    return std::nullopt;
#endif
}

}  // namespace envtest
