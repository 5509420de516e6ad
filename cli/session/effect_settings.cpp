#include "cli/session/effect_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>

#include "cli/session/effect_session.h"
#include "cli/base/errors.h"
#include "cli/base/number_text.h"
#include "cli/outputs/atomic_output.h"
#include "cli/session/plugin_locator.h"
#include "cli/session/presets.h"
#include "effect/parameter_facts.h"

namespace envcli {

std::string resolvedPluginPath(const EffectSettings& settings) {
    return settings.pluginPath.empty() ? defaultPluginPath() : settings.pluginPath;
}

namespace {

PresetIdentity identityOf(EffectSession& session) {
    return PresetIdentity{session.record().uniqueID, session.record().version,
                          session.numParams(), session.numPrograms()};
}

void loadProgram(EffectSession& session, const ProgramPreset& program) {
    session.setProgramName(program.name);
    session.setParameters(program.parameters);
}

std::string parameterList(EffectSession& session) {
    std::string list;
    for (std::int32_t i = 0; i < session.numParams(); ++i) {
        list += (i == 0 ? "" : ", ") + std::to_string(i) + " \"" +
                session.instance().parameterName(i) + "\"";
    }
    return list;
}

std::string valueText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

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
    return a.size() == std::strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) {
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
// parameter maps it. Throws a usage error for a unit the parameter is not in, a plug-in that gives
// no range in units, or a value outside the range (unless allowed).
float valueInUnits(const std::string& prefix, const std::string& name, const ParameterFacts* facts,
                   const ValueWithUnit& parsed, bool allowOutOfRange) {
    if (facts == nullptr) {
        throw usageError(prefix + "\"" + name + "\" takes a value from 0 to 1 (the plug-in gives "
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
    // A port takes a float in units.
    const auto units = static_cast<float>(std::strtod(parsed.number.c_str(), nullptr) * unit->size);
    if (!(units >= facts->minimum && units <= facts->maximum) && !allowOutOfRange) {
        throw usageError(prefix + valueText(units) + " " + facts->label + " lies outside " + name +
                         "'s " + range);
    }
    return valueOf(*facts, units);
}

// Refuses a program from a file that holds a value --set would refuse: one that is not finite
// (never loaded) or outside 0 to 1 (loaded with --allow-out-of-range). `program` names it.
void checkValues(EffectSession& session, const ProgramPreset& preset, const std::string& file,
                 const std::string& program, bool allowOutOfRange) {
    for (std::size_t i = 0; i < preset.parameters.size(); ++i) {
        const float value = preset.parameters[i];
        const bool finite = std::isfinite(value);
        if (finite && (allowOutOfRange || inRange(value))) {
            continue;
        }
        const auto index = static_cast<std::int32_t>(i);
        throw CliError(file + ": " + program + " \"" + preset.name + "\": parameter " +
                       std::to_string(index) + " \"" + session.instance().parameterName(index) +
                       "\" is " + valueText(value) +
                       (std::isnan(value) ? ", not a number"
                        : !finite         ? ", not a finite number"
                                          : ", outside 0 to 1 (add --allow-out-of-range to load "
                                            "it anyway)"));
    }
}

}  // namespace

ParameterAssignment parseAssignment(EffectSession& session, const std::string& text,
                                    bool allowOutOfRange) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        throw usageError("--set " + text + ": expected NAME=VALUE");
    }
    const std::string name = text.substr(0, equals);
    const std::string valueText = text.substr(equals + 1);

    std::int32_t index = -1;
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        // Leading zeros say nothing; more than 9 digits after them exceed any parameter count.
        const std::size_t first = std::min(name.find_first_not_of('0'), name.size() - 1);
        const long number =
            name.size() - first > 9 ? -1 : std::strtol(name.c_str() + first, nullptr, 10);
        if (number < 0 || number >= session.numParams()) {
            throw usageError("--set " + text + ": no parameter " + name + " (the effect has " +
                             parameterList(session) + ")");
        }
        index = static_cast<std::int32_t>(number);
    } else {
        index = session.findParameter(name);
        if (index < 0) {
            throw usageError("--set " + text + ": unknown parameter \"" + name +
                             "\" (the effect has " + parameterList(session) + ")");
        }
    }

    const std::string prefix = "--set " + text + ": ";
    const ValueWithUnit parsed = splitUnit(valueText);
    const NumberText number = parseNumber(parsed.number);
    if (number.tooLarge) {
        throw usageError(prefix + "\"" + parsed.number + "\" is too large for a float");
    }
    if (!number.isNumber || !std::isfinite(number.value)) {
        throw usageError(prefix + "\"" + valueText + "\" is not a number" +
                         (parsed.unit.empty() ? "" : " (units: " + unitWords() + ")"));
    }
    const ParameterFacts* facts = session.ownFacts(index);
    float value = number.value;
    if (!parsed.unit.empty()) {
        value = valueInUnits(prefix, session.instance().parameterName(index), facts, parsed,
                             allowOutOfRange);
    } else if (!inRange(value) && !allowOutOfRange) {
        // A number in the unit's range was probably meant in the unit.
        if (facts != nullptr && value >= facts->minimum && value <= facts->maximum) {
            throw usageError(prefix + parsed.number +
                             " lies outside 0 to 1, the stored value; for " + parsed.number + " " +
                             facts->label + " write " +
                             name + "=" + parsed.number + facts->label);
        }
        throw usageError(prefix + valueText +
                         " lies outside 0 to 1 (add --allow-out-of-range to pass it on anyway)");
    }
    if (value == 0.0f) {
        value = 0.0f;  // -0, which the display would show as "-0"
    }
    return ParameterAssignment{index, value};
}

void applySettings(EffectSession& session, const EffectSettings& settings) {
    std::optional<std::int32_t> program = settings.program;
    if (!settings.bankPath.empty()) {
        const BankPreset bank = decodeBank(readPresetFile(settings.bankPath), identityOf(session),
                                           settings.bankPath);
        for (std::size_t p = 0; p < bank.programs.size(); ++p) {
            checkValues(session, bank.programs[p], settings.bankPath,
                        "program " + std::to_string(p), settings.allowOutOfRange);
        }
        for (std::size_t p = 0; p < bank.programs.size(); ++p) {
            session.setProgram(static_cast<std::int32_t>(p));
            loadProgram(session, bank.programs[p]);
        }
        if (!program) {
            program = bank.currentProgram.value_or(0);
        }
    }
    if (program) {
        session.setProgram(*program);
    }
    if (!settings.presetPath.empty()) {
        const ProgramPreset preset = decodeProgram(readPresetFile(settings.presetPath),
                                                   identityOf(session), settings.presetPath);
        checkValues(session, preset, settings.presetPath, "program", settings.allowOutOfRange);
        loadProgram(session, preset);
    }
    // Resolve every assignment before applying any, so that a bad one changes nothing.
    std::vector<ParameterAssignment> assignments;
    for (const std::string& text : settings.assignments) {
        assignments.push_back(parseAssignment(session, text, settings.allowOutOfRange));
    }
    for (const ParameterAssignment& assignment : assignments) {
        session.instance().setParameter(assignment.index, assignment.value);
    }
}

namespace {

std::string loweredExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// A name that says the other kind of preset file is refused: a program is no bank.
void refuseTheOtherKind(const std::string& path, const char* option, const char* other,
                        const char* otherOption, const char* what) {
    if (!path.empty() && loweredExtension(path) == other) {
        throw usageError(path + ": " + option + " writes " + what + ", and the name says " +
                         other + " (" + otherOption + " writes those)");
    }
}

}  // namespace

void saveRequestedPresets(EffectSession& session, const EffectSettings& settings,
                          PendingOutputs* pending) {
    refuseTheOtherKind(settings.savePresetPath, "--save-preset", ".fxb", "--save-bank",
                       "one program (.fxp)");
    refuseTheOtherKind(settings.saveBankPath, "--save-bank", ".fxp", "--save-preset",
                       "a bank of all programs (.fxb)");
    PendingOutputs written;
    const PresetIdentity identity = identityOf(session);
    if (!settings.savePresetPath.empty()) {
        written.push_back(writtenPresetFile(
            settings.savePresetPath,
            encodeProgram(identity, {session.programName(), session.parameters()})));
    }
    if (!settings.saveBankPath.empty()) {
        const std::int32_t current = session.program();
        std::vector<ProgramPreset> programs;
        for (std::int32_t p = 0; p < session.numPrograms(); ++p) {
            session.setProgram(p);
            programs.push_back({session.programName(), session.parameters()});
        }
        session.setProgram(current);
        written.push_back(writtenPresetFile(settings.saveBankPath, encodeBank(identity, programs)));
    }
    if (pending != nullptr) {
        std::move(written.begin(), written.end(), std::back_inserter(*pending));
        return;
    }
    std::vector<AtomicOutput*> outputs;
    for (const auto& output : written) {
        outputs.push_back(output.get());
    }
    commitTogether(outputs);
}

std::string describeProgram(EffectSession& session) {
    std::string line = "program " + std::to_string(session.program()) + " \"" +
                       session.programName() + "\":";
    envhost::PluginInstance& effect = session.instance();
    for (std::int32_t i = 0; i < session.numParams(); ++i) {
        std::string display = effect.parameterDisplay(i);
        display.erase(0, display.find_first_not_of(' '));
        line += (i == 0 ? " " : ", ") + effect.parameterName(i) + " " + display;
        const std::string label = effect.parameterLabel(i);
        // "50%" says its unit already.
        if (!label.empty() && (display.empty() || display.back() != '%')) {
            line += " " + label;
        }
    }
    return line;
}

void startForRender(EffectSession& session, const EffectSettings& settings, float sampleRate,
                   std::int32_t blockSize) {
    session.setSampleRate(sampleRate);
    session.setBlockSize(blockSize);
    applySettings(session, settings);
    session.start();
}

std::string checkSettings(const std::shared_ptr<envhost::PluginLibrary>& library,
                          const EffectSettings& settings, PendingOutputs* pending) {
    EffectSession session(library);
    applySettings(session, settings);
    saveRequestedPresets(session, settings, pending);
    return describeProgram(session);
}

}  // namespace envcli
