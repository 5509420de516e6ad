// Floats compared as their bit patterns: -0.0 differs from 0.0, and a NaN equals itself when its
// bits do. What "bit for bit" means in every test.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/signals.h"

namespace envtest {

inline std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

inline bool sameBits(const StereoSignal& a, const StereoSignal& b) {
    return sameBits(a.left, b.left) && sameBits(a.right, b.right);
}

}  // namespace envtest
