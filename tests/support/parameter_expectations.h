// What the tests expect a host to see of each parameter (name, label, the default program's value
// and its display at 44.1 kHz), written once for every suite and fuzzer, and checked against
// effect/parameter_facts.h as it compiles: a parameter added, removed or changed in the table
// fails here until the tests' expectations say the same.
//
// perParameter makes a table with one entry for each parameter, in index order: a list of
// another length does not compile, so that no table of settings quietly runs short.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "effect/parameter_facts.h"

namespace envtest {

constexpr std::size_t kParameters = kParameterCount;

template <typename T, std::size_t N>
constexpr std::array<T, kParameterCount> perParameter(const T (&entries)[N]) {
    static_assert(N == kParameters, "one entry for each parameter, in index order");
    std::array<T, kParameterCount> table{};
    for (std::size_t i = 0; i < N; ++i) {
        table[i] = entries[i];
    }
    return table;
}

// Whether a table of cases names each parameter at least once (by its member `index`), so that a
// table of hand-picked cases cannot quietly leave a new parameter out.
template <typename Case, std::size_t N>
constexpr bool namesEveryParameter(const Case (&cases)[N]) {
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        bool named = false;
        for (const Case& c : cases) {
            named = named || static_cast<std::int32_t>(c.index) == index;
        }
        if (!named) {
            return false;
        }
    }
    return true;
}

struct ExpectedParameter {
    const char* name;
    const char* label;
    float defaultValue;          // in the default program, 0 to 1
    const char* defaultDisplay;  // its display at 44.1 kHz
};

constexpr std::array<ExpectedParameter, kParameterCount> kExpectedParameters =
    perParameter<ExpectedParameter>({
        {"Cutoff", "Hz", 0.4f, "2400"},
        {"Resonance", "%", 0.5f, "50%"},
        {"Sense", "%", 0.75f, "50%"},
        {"Threshold", "dB", 0.125f, "-52.5000"},
        {"Raise time", "ms", 0.25f, "63.5"},
        {"Decay time", "ms", 0.4f, "210.0"},
    });

// The default program's values, in index order.
constexpr std::array<float, kParameterCount> expectedDefaults() {
    std::array<float, kParameterCount> values{};
    for (std::size_t i = 0; i < kParameters; ++i) {
        values[i] = kExpectedParameters[i].defaultValue;
    }
    return values;
}

constexpr bool expectationsMatchTheTable() {
    for (std::size_t i = 0; i < kParameters; ++i) {
        const ParameterFacts& facts = kParameterFacts[i];
        const ExpectedParameter& expected = kExpectedParameters[i];
        if (expected.name == nullptr || static_cast<std::size_t>(facts.index) != i ||
            std::string_view(facts.name) != expected.name ||
            std::string_view(facts.label) != expected.label ||
            defaultValue(facts.index) != expected.defaultValue) {
            return false;
        }
    }
    return true;
}

static_assert(
    expectationsMatchTheTable(),
    "the tests' expectations and effect/parameter_facts.h say the same of each parameter");

}  // namespace envtest
