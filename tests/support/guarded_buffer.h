// A buffer as a careless host hands it over, with guard bytes on both sides: anything the plug-in
// writes past either end shows in guardsIntact(), and under AddressSanitizer the guards are
// poisoned as well, so that reading or writing them stops the program at the faulty access.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENVTEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ENVTEST_ADDRESS_SANITIZER 1
#endif

#if defined(ENVTEST_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include <cstddef>
#include <cstring>
#include <vector>

namespace envtest {

template <typename T>
class GuardedBuffer {
public:
    static constexpr std::size_t kGuardBytes = 64;
    static constexpr unsigned char kGuardByte = 0xA5;

    explicit GuardedBuffer(std::size_t count) : count_(count), storage_(bytes(count), kGuardByte) {
        ASAN_POISON_MEMORY_REGION(storage_.data(), kGuardBytes);
        ASAN_POISON_MEMORY_REGION(storage_.data() + kGuardBytes + count * sizeof(T), kGuardBytes);
    }
    ~GuardedBuffer() { ASAN_UNPOISON_MEMORY_REGION(storage_.data(), storage_.size()); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    T* data() { return reinterpret_cast<T*>(storage_.data() + kGuardBytes); }
    const T* data() const { return reinterpret_cast<const T*>(storage_.data() + kGuardBytes); }
    std::size_t size() const { return count_; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }

    bool guardsIntact() const {
        ASAN_UNPOISON_MEMORY_REGION(storage_.data(), storage_.size());
        bool intact = true;
        const std::size_t tail = kGuardBytes + count_ * sizeof(T);
        for (std::size_t i = 0; i < kGuardBytes; ++i) {
            intact = intact && storage_[i] == kGuardByte && storage_[tail + i] == kGuardByte;
        }
        ASAN_POISON_MEMORY_REGION(storage_.data(), kGuardBytes);
        ASAN_POISON_MEMORY_REGION(storage_.data() + tail, kGuardBytes);
        return intact;
    }

private:
    static std::size_t bytes(std::size_t count) { return 2 * kGuardBytes + count * sizeof(T); }

    std::size_t count_;
    std::vector<unsigned char> storage_;
};

}  // namespace envtest
