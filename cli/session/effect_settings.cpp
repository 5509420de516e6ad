#include "cli/session/effect_settings.h"

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/session/effect_session.h"
#include "cli/base/errors.h"
#include "cli/outputs/atomic_output.h"
#include "cli/session/plugin_locator.h"
#include "cli/session/presets.h"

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

// The number a text spells as a whole, rounded to the nearest float. A magnitude below the
// smallest normal float is a number like any other: it rounds to a subnormal value or to 0
// (strtof reports ERANGE for it all the same). One beyond the largest float is too large.
struct NumberText {
    bool isNumber = false;
    bool tooLarge = false;
    float value = 0.0f;
};

NumberText parseNumber(const std::string& text) {
    NumberText number;
    if (text.empty()) {
        return number;
    }
    errno = 0;
    char* end = nullptr;
    number.value = std::strtof(text.c_str(), &end);
    number.isNumber = end == text.c_str() + text.size();
    number.tooLarge = number.isNumber && errno == ERANGE && std::isinf(number.value);
    return number;
}

std::string valueText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

bool inRange(float value) { return value >= 0.0f && value <= 1.0f; }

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

    const NumberText number = parseNumber(valueText);
    const float value = number.value;
    if (number.tooLarge) {
        throw usageError("--set " + text + ": \"" + valueText + "\" is too large for a float");
    }
    if (!number.isNumber || !std::isfinite(value)) {
        throw usageError("--set " + text + ": \"" + valueText + "\" is not a number");
    }
    if (!inRange(value) && !allowOutOfRange) {
        throw usageError("--set " + text + ": " + valueText +
                         " lies outside 0 to 1 (add --allow-out-of-range to pass it on anyway)");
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

void saveRequestedPresets(EffectSession& session, const EffectSettings& settings,
                          PendingOutputs* pending) {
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
