// A value that one thread may write while another reads it, with no ordering between them.
//
// Hosts change parameters, programs and the sample rate on one thread while the audio thread
// reads the values and an editor or automation display reads them too. Every such shared value is
// a relaxed atomic: on every target we build for, its loads and stores are plain moves, and the
// C++ memory model makes the concurrent reads well-defined.
#pragma once

#include <atomic>

template <typename T>
class Relaxed {
public:
    static_assert(std::atomic<T>::is_always_lock_free, "shared values must be lock-free");

    Relaxed() noexcept : value_(T{}) {}
    Relaxed(T v) noexcept : value_(v) {}  // NOLINT: reads like the plain value it stands for
    Relaxed(const Relaxed&) = delete;
    Relaxed& operator=(const Relaxed&) = delete;

    operator T() const noexcept { return value_.load(std::memory_order_relaxed); }  // NOLINT
    Relaxed& operator=(T v) noexcept {
        value_.store(v, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value_;
};
