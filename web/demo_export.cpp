// The demo phrase of `envfilter demo` (cli/demo/synth.h) as a small WebAssembly module of its own
// for the page: the very same synthesizer, not a second copy in JS. Main thread; it allocates.
#include <emscripten/emscripten.h>

#include <cstdint>

#include "cli/demo/synth.h"

namespace {

envcli::Phrase& phrase() {
    static envcli::Phrase made;
    return made;
}

}  // namespace

extern "C" {

// Makes the phrase at `sampleRate` and gives its length in frames; the samples stay at
// demo_left() and demo_right() until the next call.
EMSCRIPTEN_KEEPALIVE std::int32_t demo_make(std::int32_t sampleRate) {
    phrase() = envcli::bassPhrase(sampleRate);
    return static_cast<std::int32_t>(phrase().left.size());
}

EMSCRIPTEN_KEEPALIVE const float* demo_left() { return phrase().left.data(); }
EMSCRIPTEN_KEEPALIVE const float* demo_right() { return phrase().right.data(); }

}  // extern "C"
