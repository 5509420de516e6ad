// The LV2 plug-in's ports: a control for each parameter first, each at its parameter index, then
// the two audio inputs and the two audio outputs, left first, then the bypass and the two meters.
// The inputs form one stereo group and the outputs another, each port in its channel's role: a
// host that makes one stream of each group (GStreamer's makes one pad of it) sees one stereo input
// and one stereo output. Hosts keep a plug-in's ports by index and symbol in their sessions: a
// port is only ever added after the others, and none changes.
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

// After the audio: the bypass a host drives (an input), then the meters (outputs).
enum ControlPort : std::uint32_t {
    kEnabled = kOutRight + 1,
    kLevelMeter,
    kCutoffMeter,
};

constexpr std::uint32_t kPortCount = kCutoffMeter + 1;

// The bypass: lv2:designation lv2:enabled, an integer 0 or 1; above 0 the effect runs, at 0 or
// below it is bypassed (a crossfade either way), a value that is not a number leaves it as it was.
struct EnabledPortFacts {
    ControlPort index;
    const char* symbol;
    const char* name;
};

constexpr EnabledPortFacts kEnabledPort = {kEnabled, "enabled", "Enabled"};

// A meter: an output control written once per run(), in the units of a parameter's control, and
// always within its declared range.
struct MeterFacts {
    ControlPort index;
    const char* symbol;
    const char* name;
    ParameterIndex unitsOf;  // the control whose units it reads in
    double minimum;
    double maximum;
};

// The input level in the Threshold's dB, over the Threshold's range (silence reads the minimum);
// the smoothed cutoff in the Cutoff's Hz, which reaches a quarter of the sample rate: 24000 Hz
// covers rates up to 96 kHz.
// The level meter first, then the cutoff meter.
constexpr MeterFacts kMeters[] = {
    {kLevelMeter, "input_level", "Input level", kThreshold, kParameterFacts[kThreshold].minimum,
     kParameterFacts[kThreshold].maximum},
    {kCutoffMeter, "cutoff_now", "Cutoff now", kCutoff, 0.0, 24000.0},
};
static_assert(kMeters[0].index == kLevelMeter && kMeters[1].index == kCutoffMeter,
              "the meters in port order");

// A meter's port value for a reading in its units: within its range, the minimum for a reading
// that is not a number.
constexpr float meterValue(const MeterFacts& meter, float reading) {
    return !(reading > meter.minimum) ? static_cast<float>(meter.minimum)
           : reading < meter.maximum  ? reading
                                      : static_cast<float>(meter.maximum);
}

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
