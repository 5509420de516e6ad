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

    // Whether the writer kept to its bytes: a text that ends within `maxChars` characters, and
    // every byte past its ending 0 still holding the guard. The failure says what was not so.
    testing::AssertionResult keptTo(std::size_t maxChars) const {
        const void* end = std::memchr(bytes_, 0, kSize);
        if (end == nullptr) {
            return testing::AssertionFailure() << "no ending 0 written";
        }
        const std::string text = written();
        if (text.size() > maxChars) {
            return testing::AssertionFailure()
                   << "text \"" << text << "\" is too long: " << text.size() << " > " << maxChars;
        }
        for (std::size_t i = text.size() + 1; i < kSize; ++i) {
            if (bytes_[i] != kGuard) {
                return testing::AssertionFailure()
                       << "byte " << i << " past the text \"" << text << "\" was written";
            }
        }
        return testing::AssertionSuccess();
    }

    // The text written, after checking that the writer kept to `maxChars` characters.
    std::string text(std::size_t maxChars) const {
        EXPECT_TRUE(keptTo(maxChars));
        return written();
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
    // The bytes before the first 0; none when there is no 0.
    std::string written() const {
        const void* end = std::memchr(bytes_, 0, kSize);
        if (end == nullptr) {
            return {};
        }
        const auto length =
            static_cast<std::size_t>(static_cast<const unsigned char*>(end) - bytes_);
        return std::string(reinterpret_cast<const char*>(bytes_), length);
    }

    unsigned char bytes_[kSize];
};

}  // namespace envtest
