// A parameter's value from the text a user types for it, in the parameter's units: a number and,
// after it (with or without spaces), one of the unit words that suits the parameter's label, in
// any case (kUnitWords of effect/parameter_facts.h: "Hz" or "kHz" for Hz, "%", "dB", "ms" or
// "s" for ms). A number without a
// unit word is in the label's unit. Spaces before and after the whole are let be.
//
// The number reads as `envfilter --set` reads it: the whole of it a number (the C library's
// strtod, in the host's numeric locale), finite and within a float's range, then scaled by the
// unit word and rounded to a float, so that the same text makes the same stored value in every
// build. A value outside the parameter's range is refused, as --set refuses it.
#pragma once

#include <cstddef>

#include "effect/parameter_facts.h"

namespace envclap {

// Gives false, leaving `units` as it was, for a text that is no value of the parameter. Reads at
// most `capacity` characters (a text ends at its first 0 before that). Any thread: no
// allocation.
bool unitsFromText(const ParameterFacts& facts, const char* text, std::size_t capacity,
                   float& units);

}  // namespace envclap
