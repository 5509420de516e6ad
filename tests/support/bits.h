// Floats compared as their bit patterns: -0.0 differs from 0.0, and a NaN equals itself when its
// bits do. What "bit for bit" means in every test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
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

// The first frame at which two renders of one length differ, and their samples there, for a
// failure message; "none" where they do not.
inline std::string firstDifference(const StereoSignal& a, const StereoSignal& b) {
    for (std::size_t i = 0; i < a.frames() && i < b.frames(); ++i) {
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 ||
            std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0) {
            return "frame " + std::to_string(i) + ": " + std::to_string(a.left[i]) + " " +
                   std::to_string(a.right[i]) + " against " + std::to_string(b.left[i]) + " " +
                   std::to_string(b.right[i]);
        }
    }
    return "none";
}

}  // namespace envtest
