// The LV2 plug-in's ports: a control for each parameter first, each at its parameter index, then
// the two audio inputs and the two audio outputs, left first.
#pragma once

#include <cstdint>

#include "effect/parameter_facts.h"

namespace envlv2 {

enum AudioPort : std::uint32_t {
    kInLeft = kParameterCount,
    kInRight,
    kOutLeft,
    kOutRight,
};

constexpr std::uint32_t kPortCount = kOutRight + 1;

struct AudioPortFacts {
    AudioPort index;
    const char* symbol;
    const char* name;
    bool input;
};

constexpr AudioPortFacts kAudioPorts[] = {
    {kInLeft, "in_left", "Left in", true},
    {kInRight, "in_right", "Right in", true},
    {kOutLeft, "out_left", "Left out", false},
    {kOutRight, "out_right", "Right out", false},
};

// The stored 0..1 value for a control port's value in units: clamped to the port's range (LV2
// promises the range, but not every host keeps it), then along the display's line. Gives exactly
// the float that the display of the same setting shows, and the default program's values for
// the defaults. Not for a value that is not a number (see the plug-in's run).
constexpr float storedValue(const ParameterFacts& facts, float units) {
    // "<=" makes −0 the range's own 0.
    const double clamped = units <= facts.minimum   ? facts.minimum
                           : units >= facts.maximum ? facts.maximum
                                                    : static_cast<double>(units);
    return valueOf(facts, clamped);
}

}  // namespace envlv2
