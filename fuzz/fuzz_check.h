// How the fuzzers report a broken promise: one line on stderr that starts with the fuzzer's name,
// then abort(), which libFuzzer takes for a finding and keeps the input of.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace envfuzz {

// Defined by each fuzzer: the name its reports start with.
extern const char kFuzzerName[];

[[noreturn]] inline void fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "%s: %s%s%s\n", kFuzzerName, what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

inline void check(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

}  // namespace envfuzz
