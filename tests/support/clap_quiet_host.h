// A CLAP host record that offers no extension and ignores every request: what the programs that
// drive the CLAP plug-in without a real host give it (the CLAP suites, the CLAP fuzzer, the tool
// that writes Qtractor's state).
#pragma once

#include "clap/clap_abi.h"

namespace envtest {

// The record, named `name` (the host's name the plug-in sees).
inline clapabi::Host quietClapHost(const char* name) {
    return {clapabi::kVersion,
            nullptr,
            name,
            "EnvelopeFilter",
            "",
            "1",
            [](const clapabi::Host*, const char*) -> const void* { return nullptr; },
            [](const clapabi::Host*) {},
            [](const clapabi::Host*) {},
            [](const clapabi::Host*) {}};
}

}  // namespace envtest
