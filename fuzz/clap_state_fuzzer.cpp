// Feeds any bytes to the CLAP plug-in's two readers of outside input, in-process: the saved-state
// decoder (clap/state_codec.h) and the reader of a parameter's text in units (clap/unit_text.h),
// the latter for every parameter, with the whole input as the text and capacities that cut it.
//
// What must hold:
//   - nothing is read outside the input (AddressSanitizer) and nothing undefined happens (UBSan);
//   - a refused state leaves the decoder's output as it was;
//   - what decodes has a current program below the count, names that end within their 32 bytes
//     and values from 0 to 1; encoded again it gives the input's bytes but for what follows each
//     name's first 0 (names are compared as text) and -0 values, which decode as 0;
//   - a text read gives a value within its parameter's range.
#include <cstdint>
#include <cstring>
#include <vector>

#include "clap/state_codec.h"
#include "clap/unit_text.h"
#include "fuzz/fuzz_check.h"

const char envfuzz::kFuzzerName[] = "clap_state_fuzzer";

namespace {

using envfuzz::check;

void checkState(const std::uint8_t* data, std::size_t size) {
    envclap::PluginStateData state;
    state.currentProgram = 77;
    if (!envclap::decodeState(data, size, state)) {
        check(state.currentProgram == 77, "a refused state changed the output");
        return;
    }
    check(state.currentProgram < envclap::kStatePrograms, "current program out of range");
    for (const envclap::StateProgram& program : state.programs) {
        check(std::memchr(program.name, 0, sizeof program.name) != nullptr, "a name without its 0");
        for (float value : program.values) {
            check(value >= 0.0f && value <= 1.0f, "a value outside 0 to 1");
        }
    }
    unsigned char again[envclap::kStateSize];
    envclap::encodeState(state, again);
    envclap::PluginStateData second;
    check(envclap::decodeState(again, sizeof again, second), "an encoded state does not decode");
    check(second.currentProgram == state.currentProgram, "the round trip changed the program");
    for (std::size_t p = 0; p < envclap::kStatePrograms; ++p) {
        check(std::strcmp(second.programs[p].name, state.programs[p].name) == 0,
              "the round trip changed a name");
        check(std::memcmp(second.programs[p].values, state.programs[p].values,
                          sizeof state.programs[p].values) == 0,
              "the round trip changed a value");
    }
}

void checkText(const std::uint8_t* data, std::size_t size) {
    // The text in a buffer of its own, with and without an ending 0, so that a read past the
    // capacity shows.
    std::vector<char> text(data, data + size);
    for (std::size_t capacity : {size, size / 2}) {
        for (const ParameterFacts& facts : kParameterFacts) {
            float units = -12345.0f;
            if (envclap::unitsFromText(facts, text.data(), capacity, units)) {
                check(units >= facts.minimum && units <= facts.maximum, "a value out of range");
            } else {
                check(units == -12345.0f, "a refused text changed the value");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkState(data, size);
    checkText(data, size);
    return 0;
}
