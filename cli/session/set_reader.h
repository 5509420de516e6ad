// `--set NAME=VALUE` as envfilter reads it, against an effect's parameter names and, where the
// effect is ours, their facts: a parameter by name (any case; '-', '_', spaces and tabs between
// words alike) or by index; a stored value from 0 to 1, or one in the unit the parameter's label
// gives ("2.4kHz", "50 %", "-52.5dB", "63.5ms", "0.2s"), which becomes the stored value that the
// LV2 port of the parameter gives the same float in units (the number itself in the label's own
// unit, else the number times 1000 in double precision). A result is finite, and from 0 to 1
// unless out-of-range values are allowed. No instance needed: the web module compiles this too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effect/parameter_facts.h"

namespace envcli {

// One parameter as --set reads it: its name, and its facts where the effect is ours (null: values
// from 0 to 1 only).
struct SetParameter {
    std::string name;
    const ParameterFacts* facts;
};

// The facts of our plug-in's parameter `index` if it bears their name, else null.
const ParameterFacts* ownFactsFor(std::int32_t index, const std::string& name);

// "Raise time", "raise-time", "RAISE_TIME" and " raise  time " all become "raise time".
std::string normalizedName(const std::string& name);

struct ParameterAssignment {
    std::int32_t index;
    float value;
};

// One --set, resolved against `parameters` (in index order). Throws a usage error.
ParameterAssignment readAssignment(const std::vector<SetParameter>& parameters,
                                   const std::string& text, bool allowOutOfRange);

// The stored value that `valueText` gives `parameter`, written `name`; a refusal (a usage error)
// starts with `prefix`. With `bareInUnits` a number without a unit is in the parameter's own unit.
float readValue(const SetParameter& parameter, const std::string& name,
                const std::string& valueText, const std::string& prefix, bool allowOutOfRange,
                bool bareInUnits);

// A float as the refusals write it ("%.9g").
std::string floatText(float value);

}  // namespace envcli
