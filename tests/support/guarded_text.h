// A text buffer with guard bytes: proves that a writer kept to the bytes it may use and wrote
// nothing past its text's ending 0.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace envtest {

class GuardedText {
public:
    static constexpr unsigned char kGuard = 0xA5;
    static constexpr std::size_t kSize = 64;

    GuardedText() { std::memset(bytes_, kGuard, sizeof(bytes_)); }

    char* data() { return reinterpret_cast<char*>(bytes_); }

    // The text written, after checking that it ends within `maxChars` characters and that every
    // byte past its ending 0 still holds the guard.
    std::string text(std::size_t maxChars) const {
        const void* end = std::memchr(bytes_, 0, kSize);
        if (end == nullptr) {
            ADD_FAILURE() << "no ending 0 written";
            return {};
        }
        const auto length =
            static_cast<std::size_t>(static_cast<const unsigned char*>(end) - bytes_);
        std::string written(reinterpret_cast<const char*>(bytes_), length);
        EXPECT_LE(length, maxChars) << "text \"" << written << "\" is too long";
        for (std::size_t i = length + 1; i < kSize; ++i) {
            if (bytes_[i] != kGuard) {
                ADD_FAILURE() << "byte " << i << " past the text \"" << written << "\" was written";
                break;
            }
        }
        return written;
    }

    // True when nothing at all was written.
    bool untouched() const {
        for (unsigned char byte : bytes_) {
            if (byte != kGuard) {
                return false;
            }
        }
        return true;
    }

private:
    unsigned char bytes_[kSize];
};

}  // namespace envtest
