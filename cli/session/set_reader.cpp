// The --set reader: a parameter by name or index, a value stored or in units.
#include "cli/session/set_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "cli/base/errors.h"
#include "cli/base/number_text.h"

namespace envcli {

namespace {

bool inRange(float value) { return value >= 0.0f && value <= 1.0f; }

// A --set value and the unit written after it, if any ("2.4kHz", "50 %", "-52.5 dB").
struct ValueWithUnit {
    std::string number;
    std::string unit;  // empty: the stored value itself, 0 to 1
};

std::string unitWords() {
    std::string words;
    for (const UnitWord& unit : kUnitWords) {
        words += (words.empty() ? "" : ", ") + std::string(unit.word);
    }
    return words;
}

bool sameWord(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The number and, after it (with or without spaces), a unit word: letters or '%' at the end.
ValueWithUnit splitUnit(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 &&
           (std::isalpha(static_cast<unsigned char>(text[end - 1])) || text[end - 1] == '%')) {
        --end;
    }
    const std::string unit = text.substr(end);
    const bool isUnit = std::any_of(std::begin(kUnitWords), std::end(kUnitWords),
                                    [&](const UnitWord& w) { return sameWord(unit, w.word); });
    if (unit.empty() || !isUnit || end == 0) {
        return {text, ""};
    }
    std::size_t numberEnd = end;
    while (numberEnd > 0 && text[numberEnd - 1] == ' ') {
        --numberEnd;
    }
    return {text.substr(0, numberEnd), unit};
}

// The stored value for a value in units, along the display's line, as the LV2 port of the same
// parameter maps it; `number` is parsed.number as a float. Throws a usage error for a unit the
// parameter is not in, a plug-in that gives no range in units, a value beyond the largest float
// once in the label's unit, or a value outside the range (unless allowed).
float valueInUnits(const std::string& prefix, const std::string& name, const ParameterFacts* facts,
                   const ValueWithUnit& parsed, float number, bool allowOutOfRange) {
    if (facts == nullptr) {
        throw usageError(prefix + "\"" + name +
                         "\" takes a value from 0 to 1 (the plug-in gives "
                         "no range in units)");
    }
    const UnitWord* unit = nullptr;
    for (const UnitWord& word : kUnitWords) {
        if (sameWord(parsed.unit, word.word) && std::strcmp(word.label, facts->label) == 0) {
            unit = &word;
        }
    }
    const std::string range = rangeText(facts->minimum, facts->maximum) + " " + facts->label;
    if (unit == nullptr) {
        throw usageError(prefix + name + " is in " + facts->label + " (" + range + ")");
    }
    // A port takes a float in units: the number itself in the label's own unit, else the number
    // times the unit's size in double precision, then as a float.
    const float units =
        unit->size == 1.0
            ? number
            : static_cast<float>(std::strtod(parsed.number.c_str(), nullptr) * unit->size);
    if (!std::isfinite(units)) {
        throw usageError(prefix + "\"" + parsed.number + " " + parsed.unit +
                         "\" is too large for a float in " + facts->label);
    }
    if (!(units >= facts->minimum && units <= facts->maximum) && !allowOutOfRange) {
        throw usageError(prefix + floatText(units) + " " + facts->label + " lies outside " + name +
                         "'s " + range);
    }
    return valueOf(*facts, units);
}

std::string parameterList(const std::vector<SetParameter>& parameters) {
    std::string list;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        list += (i == 0 ? "" : ", ") + std::to_string(i) + " \"" + parameters[i].name + "\"";
    }
    return list;
}

std::int32_t findParameter(const std::vector<SetParameter>& parameters, const std::string& name) {
    const std::string wanted = normalizedName(name);
    for (std::size_t i = 0; !wanted.empty() && i < parameters.size(); ++i) {
        if (normalizedName(parameters[i].name) == wanted) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

}  // namespace

const ParameterFacts* ownFactsFor(std::int32_t index, const std::string& name) {
    return index >= 0 && index < kParameterCount && name == kParameterFacts[index].name
               ? &kParameterFacts[index]
               : nullptr;
}

std::string normalizedName(const std::string& name) {
    std::string result;
    bool gap = false;
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_' || c == '\t') {
            gap = !result.empty();
            continue;
        }
        if (gap) {
            result += ' ';
            gap = false;
        }
        result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

std::string floatText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

ParameterAssignment readAssignment(const std::vector<SetParameter>& parameters,
                                   const std::string& text, bool allowOutOfRange) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        throw usageError("--set " + text + ": expected NAME=VALUE");
    }
    const std::string name = text.substr(0, equals);
    const auto count = static_cast<long>(parameters.size());

    std::int32_t index = -1;
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        // Leading zeros say nothing; more than 9 digits after them exceed any parameter count.
        const std::size_t first = std::min(name.find_first_not_of('0'), name.size() - 1);
        const long number =
            name.size() - first > 9 ? -1 : std::strtol(name.c_str() + first, nullptr, 10);
        if (number < 0 || number >= count) {
            throw usageError("--set " + text + ": no parameter " + name + " (the effect has " +
                             parameterList(parameters) + ")");
        }
        index = static_cast<std::int32_t>(number);
    } else {
        index = findParameter(parameters, name);
        if (index < 0) {
            throw usageError("--set " + text + ": unknown parameter \"" + name +
                             "\" (the effect has " + parameterList(parameters) + ")");
        }
    }
    const float value =
        readValue(parameters[static_cast<std::size_t>(index)], name, text.substr(equals + 1),
                  "--set " + text + ": ", allowOutOfRange, false);
    return ParameterAssignment{index, value};
}

float readValue(const SetParameter& parameter, const std::string& name,
                const std::string& valueText, const std::string& prefix, bool allowOutOfRange,
                bool bareInUnits) {
    ValueWithUnit parsed = splitUnit(valueText);
    const bool unitWritten = !parsed.unit.empty();
    const NumberText number = parseNumber(parsed.number);
    if (number.tooLarge) {
        throw usageError(prefix + "\"" + parsed.number + "\" is too large for a float");
    }
    if (!number.isNumber || !std::isfinite(number.value)) {
        throw usageError(prefix + "\"" + valueText + "\" is not a number" +
                         (unitWritten ? " (units: " + unitWords() + ")" : ""));
    }
    const ParameterFacts* facts = parameter.facts;
    if (!unitWritten && bareInUnits && facts != nullptr) {
        parsed.unit = facts->label;
    }
    float value = number.value;
    if (!parsed.unit.empty()) {
        value = valueInUnits(prefix, parameter.name, facts, parsed, number.value, allowOutOfRange);
    } else if (!inRange(value) && !allowOutOfRange) {
        // A number in the unit's range was probably meant in the unit.
        if (facts != nullptr && value >= facts->minimum && value <= facts->maximum) {
            throw usageError(prefix + parsed.number +
                             " lies outside 0 to 1, the stored value; for " + parsed.number + " " +
                             facts->label + " write " + name + "=" + parsed.number + facts->label);
        }
        throw usageError(prefix + valueText +
                         " lies outside 0 to 1 (add --allow-out-of-range to pass it on anyway)");
    }
    if (value == 0.0f) {
        value = 0.0f;  // -0, which the display would show as "-0"
    }
    return value;
}

}  // namespace envcli
