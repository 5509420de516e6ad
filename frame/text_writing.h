// What the base's number texts (frame/value_text.cpp) and an effect's parameter texts share: the
// text shown for a value that does not fit, and the copy of a finished text into the host's
// buffer. Any thread; no allocation.
#pragma once

#include <cstring>

// A value whose text would take more than 8 characters, or that is not a number.
constexpr char kHugeText[] = " Huge!  ";

// Copies a text and its ending 0; the caller has checked that it fits the host's buffer.
inline void writeText(const char* from, char* text) {
    std::memcpy(text, from, std::strlen(from) + 1);
}
