// The LV2 plug-in's ports: a control for each parameter first, each at its parameter index, then
// the two audio inputs and the two audio outputs, left first. The inputs form one stereo group and
// the outputs another, each port in its channel's role: a host that makes one stream of each group
// (GStreamer's makes one pad of it) sees one stereo input and one stereo output.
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

// A stereo port group: its symbol (unique among the groups) and name.
struct PortGroupFacts {
    const char* symbol;
    const char* name;
};

constexpr PortGroupFacts kInputGroup = {"in", "Input"};
constexpr PortGroupFacts kOutputGroup = {"out", "Output"};

struct AudioPortFacts {
    AudioPort index;
    const char* symbol;
    const char* name;
    bool input;
    // The port's channel in its group (input or output): "left" or "right", a port-groups role.
    const char* channel;
};

constexpr AudioPortFacts kAudioPorts[] = {
    {kInLeft, "in_left", "Left in", true, "left"},
    {kInRight, "in_right", "Right in", true, "right"},
    {kOutLeft, "out_left", "Left out", false, "left"},
    {kOutRight, "out_right", "Right out", false, "right"},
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
