// Each parameter's facts, written once: index, name, unit label, port symbol, unit, range,
// default and display rule. The parameter texts, the LV2 plug-in's ports and description and
// `envfilter info` all take them from here.
//
// A host stores each parameter as a value from 0 to 1. Its display shows that value in the unit
// of its label, on a straight line from `minimum` (value 0) to `maximum` (value 1); the port of a
// format that takes values in units (LV2) maps back along the same line. Threshold's display is
// worked out from the derived level in decibels, which lies on that line too.
#pragma once

#include <cstdint>

// The parameter indices, in the order hosts see them. kRaiseTime is the program's `raiseTime` and
// kDecayTime its `decayTime` (EnvelopeFilter::parameterField is the one map to the fields).
enum ParameterIndex : std::int32_t {
    kCutoff = 0,
    kResonance = 1,
    kSense = 2,
    kThreshold = 3,
    kRaiseTime = 4,
    kDecayTime = 5,
};

constexpr std::int32_t kParameterCount = 6;

// How a parameter's display text is made from its value in units.
enum class DisplayRule {
    integer,       // "%d" of the number rounded to nearest, halves to even
    percent,       // "%d%%" of the number rounded the same way
    decibels,      // the base's dB2string of the derived threshold level
    milliseconds,  // "%3.1f", halves away from zero; "---" for a time within one sample frame
};

struct ParameterFacts {
    ParameterIndex index;
    const char* name;     // as a host shows it; at most 10 characters
    const char* label;    // the unit as a host shows it; at most 2 characters
    const char* symbol;   // the port symbol: the name in lower case, '_' for a space
    const char* unit;     // the LV2 unit (in the units vocabulary: hz, pc, db, ms)
    double minimum;       // in units, at value 0
    double maximum;       // in units, at value 1
    double defaultUnits;  // in units; the default program's value lies on the line
    DisplayRule display;
};

constexpr ParameterFacts kParameterFacts[kParameterCount] = {
    {kCutoff, "Cutoff", "Hz", "cutoff", "hz", 0.0, 6000.0, 2400.0, DisplayRule::integer},
    {kResonance, "Resonance", "%", "resonance", "pc", 0.0, 100.0, 50.0, DisplayRule::percent},
    {kSense, "Sense", "%", "sense", "pc", -100.0, 100.0, 50.0, DisplayRule::percent},
    {kThreshold, "Threshold", "dB", "threshold", "db", -60.0, 0.0, -52.5, DisplayRule::decibels},
    {kRaiseTime, "Raise time", "ms", "raise_time", "ms", 1.0, 251.0, 63.5,
     DisplayRule::milliseconds},
    {kDecayTime, "Decay time", "ms", "decay_time", "ms", 10.0, 510.0, 210.0,
     DisplayRule::milliseconds},
};

// The unit words a user may write after a value in units (`envfilter --set`, a CLAP host's text
// field), in any case, each for the label of the parameters it suits, with its size in that
// label's unit.
struct UnitWord {
    const char* word;
    const char* label;
    double size;
};

constexpr UnitWord kUnitWords[] = {
    {"Hz", "Hz", 1.0}, {"kHz", "Hz", 1000.0}, {"%", "%", 1.0},
    {"dB", "dB", 1.0}, {"ms", "ms", 1.0},     {"s", "ms", 1000.0},
};

// The value in units that a stored value shows: the display's line, in double precision.
constexpr double unitsOf(const ParameterFacts& facts, double value) {
    return facts.minimum + (facts.maximum - facts.minimum) * value;
}

// The stored value for a value in units, the inverse of unitsOf, without a range test: the
// nearest float to (units − minimum) ÷ (maximum − minimum), worked out in double precision.
constexpr float valueOf(const ParameterFacts& facts, double units) {
    return static_cast<float>((units - facts.minimum) / (facts.maximum - facts.minimum));
}

// The value a program starts with.
constexpr float defaultValue(ParameterIndex index) {
    return valueOf(kParameterFacts[index], kParameterFacts[index].defaultUnits);
}

// Each parameter's facts stand at its index.
constexpr bool factsStandAtTheirIndices() {
    for (std::int32_t i = 0; i < kParameterCount; ++i) {
        if (kParameterFacts[i].index != i) {
            return false;
        }
    }
    return true;
}
static_assert(factsStandAtTheirIndices(), "each parameter's facts stand at its index");
