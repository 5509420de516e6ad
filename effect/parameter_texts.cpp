// The parameters' names, unit labels and display texts, as a host shows them: the effect has no
// editor. Any host thread; each reads the object and changes nothing.
//
// Names take up to 10 characters; labels and display texts at most 8 and the ending 0, whatever
// the stored value. A display text that would not fit, or a value that is not a number, shows
// " Huge!  ", as the base's own number texts do. An index that is no parameter's writes nothing.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "effect/envelopefilter.h"
#include "effect/parameter_facts.h"
#include "frame/text_writing.h"

namespace {

bool knownIndex(std::int32_t index) { return index >= 0 && index < kParameterCount; }

// To the nearest integer, a value exactly halfway going to the even neighbour.
double roundHalfEven(double x) {
    const double below = std::floor(x);
    const double diff = x - below;
    if (diff > 0.5) {
        return below + 1.0;
    }
    if (diff < 0.5) {
        return below;
    }
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

// "%d" of the rounded number, with "%" after it when `percent`; " Huge!  " when that would take
// more than 8 characters or the number is not one.
void writeInteger(double x, bool percent, char* text) {
    const double n = roundHalfEven(x);
    const double largest = percent ? 9999999.0 : 99999999.0;
    const double smallest = percent ? -999999.0 : -9999999.0;
    if (!(n >= smallest && n <= largest)) {
        writeText(kHugeText, text);
        return;
    }
    char formatted[16];
    std::snprintf(formatted, sizeof(formatted), percent ? "%d%%" : "%d", static_cast<int>(n));
    writeText(formatted, text);
}

// Tenths in the fraction `f` (0 <= f < 1), rounded to nearest with halves up: 0 to 10. Worked out
// on the exact binary value, so that a half is seen as a half and nothing else is.
std::uint64_t roundedTenths(double f) {
    if (f == 0.0) {
        return 0;
    }
    int exponent = 0;
    const double mantissa = std::frexp(f, &exponent);  // f = mantissa * 2^exponent
    if (exponent < -7) {
        return 0;  // f < 1/256, far below a twentieth
    }
    // f = bits / 2^shift exactly, with shift from 53 to 60; ten times bits still fits 64 bits.
    const auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    const int shift = 53 - exponent;
    const std::uint64_t scaled = bits * 10u;
    const std::uint64_t tenths = scaled >> shift;
    const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1u);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    return remainder >= half ? tenths + 1u : tenths;
}

// "%3.1f" of `ms`, a value exactly halfway between two tenths going away from zero (32.25 shows
// "32.3"). The C library's printf rounds the binary value half to even instead, and not alike
// everywhere, so the digits are made here. " Huge!  " when the text would take more than 8
// characters or the time is infinite.
void writeTenths(double ms, char* text) {
    const bool negative = std::signbit(ms);
    const double magnitude = std::fabs(ms);
    if (!(magnitude < 1e7)) {  // far too long, infinite, or not a number
        writeText(kHugeText, text);
        return;
    }
    const double whole = std::floor(magnitude);
    const std::uint64_t tenths =
        static_cast<std::uint64_t>(whole) * 10u + roundedTenths(magnitude - whole);
    const std::uint64_t mostTenths = negative ? 999999u : 9999999u;  // "-99999.9", "999999.9"
    if (tenths > mostTenths) {
        writeText(kHugeText, text);
        return;
    }
    char formatted[16];
    std::snprintf(formatted, sizeof(formatted), "%s%u.%u", negative ? "-" : "",
                  static_cast<unsigned>(tenths / 10u), static_cast<unsigned>(tenths % 10u));
    writeText(formatted, text);
}

// A time shows only while it spans more than one sample frame at the rate.
void writeTimeText(double ms, float sampleRate, char* text) {
    const double framesPerMs = static_cast<double>(sampleRate) * static_cast<double>(0.001f);
    if (framesPerMs * ms > 1.0) {
        writeTenths(ms, text);
    } else {
        writeText("---", text);
    }
}

}  // namespace

void EnvelopeFilter::getParameterName(std::int32_t index, char* text) {
    if (knownIndex(index)) {
        writeText(kParameterFacts[index].name, text);
    }
}

void EnvelopeFilter::getParameterLabel(std::int32_t index, char* label) {
    if (knownIndex(index)) {
        writeText(kParameterFacts[index].label, label);
    }
}

// Worked out afresh from the current program on every request, in the unit of the label: the
// value on its parameter's line (parameter_facts.h); Threshold from the derived level.
void EnvelopeFilter::getParameterDisplay(std::int32_t index, char* text) {
    if (!knownIndex(index)) {
        return;
    }
    const ParameterFacts& facts = kParameterFacts[index];
    const double units = unitsOf(facts, static_cast<float>(*parameterField(index)));
    switch (facts.display) {
        case DisplayRule::integer: writeInteger(units, false, text); break;
        case DisplayRule::percent: writeInteger(units, true, text); break;
        case DisplayRule::decibels: dB2string(thresholdLevel, text); break;
        case DisplayRule::milliseconds: writeTimeText(units, sampleRate, text); break;
    }
}
