// Feeds any text to envfilter's --set reader, as an argument or a typed field from anywhere
// reaches it: as NAME=VALUE against our plug-in's parameters, and as a value alone for each of
// them and for a parameter without facts, each with and without out-of-range values allowed (and
// the value alone also with a bare number in the parameter's unit).
//
// What must hold:
//   - nothing is read outside the text and nothing undefined happens (ASan, UBSan);
//   - a refusal is a usage error; a value's refusal starts with the prefix it was given;
//   - a result names one of the parameters and holds a finite value, from 0 to 1 unless
//     out-of-range values are allowed; allowing them changes no value that is accepted without;
//   - a number alone, read as the stored value, is that value; read in the parameter's unit
//     (bare, or with the label written after it), it gives the stored value that the LV2 port
//     gives the same float in units, and outside the unit's range it is refused unless allowed.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/base/errors.h"
#include "cli/base/number_text.h"
#include "cli/session/set_reader.h"
#include "effect/parameter_facts.h"
#include "fuzz/fuzz_check.h"
#include "lv2/ports.h"

const char envfuzz::kFuzzerName[] = "set_reader_fuzzer";

namespace {

using envcli::CliError;
using envcli::SetParameter;
using envfuzz::check;
using envfuzz::fail;

const char* const kPrefix = "fuzz: ";

std::vector<SetParameter> ownParameters() {
    std::vector<SetParameter> parameters;
    for (const ParameterFacts& facts : kParameterFacts) {
        parameters.push_back(
            SetParameter{facts.name, envcli::ownFactsFor(facts.index, facts.name)});
    }
    return parameters;
}

const std::vector<SetParameter> kOwn = ownParameters();
const SetParameter kWithoutFacts{"Gain", nullptr};

void checkUsageError(const CliError& error, const std::string& prefix) {
    check(error.status() == envcli::kExitUsage, "a refusal that is not a usage error");
    const std::string message = error.what();
    if (message.compare(0, prefix.size(), prefix) != 0) {
        fail("a refusal that does not start with its prefix", message);
    }
}

void checkValue(float value, bool allowOutOfRange) {
    if (!std::isfinite(value)) {
        fail("a value that is not finite", envcli::floatText(value));
    }
    if (!allowOutOfRange && !(value >= 0.0f && value <= 1.0f)) {
        fail("a value outside 0 to 1", envcli::floatText(value));
    }
}

struct Reading {
    bool accepted;
    float value;
};

Reading readValue(const SetParameter& parameter, const std::string& text, bool allowOutOfRange,
                  bool bareInUnits) {
    try {
        const float value = envcli::readValue(parameter, parameter.name, text, kPrefix,
                                              allowOutOfRange, bareInUnits);
        checkValue(value, allowOutOfRange);
        return {true, value};
    } catch (const CliError& error) {
        checkUsageError(error, kPrefix);
        return {false, 0.0f};
    }
}

void fuzzAssignment(const std::string& text) {
    Reading strict{false, 0.0f};
    for (const bool allowOutOfRange : {false, true}) {
        try {
            const envcli::ParameterAssignment result =
                envcli::readAssignment(kOwn, text, allowOutOfRange);
            check(result.index >= 0 && result.index < kParameterCount,
                  "an assignment to no parameter");
            checkValue(result.value, allowOutOfRange);
            if (allowOutOfRange) {
                check(!strict.accepted || result.value == strict.value,
                      "allowing out-of-range values changes a value in range");
            }
            strict = {true, result.value};
        } catch (const CliError& error) {
            check(error.status() == envcli::kExitUsage, "a refusal that is not a usage error");
            check(!(allowOutOfRange && strict.accepted),
                  "allowing out-of-range values refuses a value in range");
        }
    }
}

// The value alone, for `parameter`, in each of the ways the reader takes one.
void fuzzValue(const SetParameter& parameter, const std::string& text) {
    for (const bool bareInUnits : {false, true}) {
        const Reading strict = readValue(parameter, text, false, bareInUnits);
        const Reading allowed = readValue(parameter, text, true, bareInUnits);
        check(!strict.accepted || (allowed.accepted && allowed.value == strict.value),
              "allowing out-of-range values changes a value in range");
    }

    const envcli::NumberText number = envcli::parseNumber(text);
    if (!number.isNumber || !std::isfinite(number.value)) {
        return;
    }
    // Read as the stored value (a parameter without facts has no unit to read it in).
    const ParameterFacts* facts = parameter.facts;
    const bool inZeroToOne = number.value >= 0.0f && number.value <= 1.0f;
    for (const bool bareInUnits : {false, true}) {
        if (bareInUnits && facts != nullptr) {
            continue;
        }
        const Reading stored = readValue(parameter, text, false, bareInUnits);
        check(stored.accepted == inZeroToOne && (!stored.accepted || stored.value == number.value),
              "a number alone is not the stored value");
    }
    if (facts == nullptr) {
        return;
    }

    const float units = number.value;
    const bool inRange = units >= facts->minimum && units <= facts->maximum;
    // After a letter (a hexadecimal digit), the label would read as part of the unit word.
    const bool labelFits = !std::isalpha(static_cast<unsigned char>(text.back()));
    for (const bool bare : {true, false}) {
        if (!bare && !labelFits) {
            continue;
        }
        const std::string inUnits = bare ? text : text + facts->label;
        const Reading strict = readValue(parameter, inUnits, false, bare);
        const Reading allowed = readValue(parameter, inUnits, true, bare);
        check(strict.accepted == inRange, "a value in units refused in range or taken outside it");
        check(allowed.accepted, "a number in units refused with out-of-range values allowed");
        if (inRange && strict.value != envlv2::storedValue(*facts, units)) {
            fail("a value in units is not the LV2 port's stored value",
                 envcli::floatText(strict.value) + " for " + envcli::floatText(units) + " " +
                     facts->label);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzzAssignment(text);
    for (const SetParameter& parameter : kOwn) {
        fuzzValue(parameter, text);
    }
    fuzzValue(kWithoutFacts, text);
    return 0;
}
