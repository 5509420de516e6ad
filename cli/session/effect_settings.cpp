// What the command line says about the effect, applied to an instance and reported.
#include "cli/session/effect_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "cli/session/effect_session.h"
#include "cli/base/errors.h"
#include "cli/outputs/atomic_output.h"
#include "cli/session/plugin_locator.h"
#include "cli/session/presets.h"
#include "cli/session/set_reader.h"

namespace envcli {

std::string resolvedPluginPath(const EffectSettings& settings) {
    return settings.pluginPath.empty() ? defaultPluginPath() : settings.pluginPath;
}

namespace {

// What a preset file is matched against when decoded, and stamped with when encoded.
PresetIdentity identityOf(EffectSession& session) {
    return PresetIdentity{session.record().uniqueID, session.record().version, session.numParams(),
                          session.numPrograms()};
}

// Neither call takes a program number, so the caller must select the target program first.
void loadProgram(EffectSession& session, const ProgramPreset& program) {
    session.setProgramName(program.name);
    session.setParameters(program.parameters);
}

// NaN fails both comparisons, so it counts as out of range.
bool inRange(float value) { return value >= 0.0f && value <= 1.0f; }

// Refuses a program from a file that holds a value --set would refuse: one that is not finite
// (never loaded) or outside 0 to 1 (loaded with --allow-out-of-range). `program` names it.
void checkValues(EffectSession& session, const ProgramPreset& preset, const std::string& file,
                 const std::string& program, bool allowOutOfRange) {
    for (std::size_t i = 0; i < preset.parameters.size(); ++i) {
        const float value = preset.parameters[i];
        const bool finite = std::isfinite(value);
        // With --allow-out-of-range 1.2 passes, but an infinity or NaN is refused either way.
        // Without it, 0 and 1 are the last accepted values.
        if (finite && (allowOutOfRange || inRange(value))) {
            continue;
        }
        const auto index = static_cast<std::int32_t>(i);
        throw CliError(file + ": " + program + " \"" + preset.name + "\": parameter " +
                       std::to_string(index) + " \"" + session.instance().parameterName(index) +
                       "\" is " + floatText(value) +
                       (std::isnan(value) ? ", not a number"
                        : !finite         ? ", not a finite number"
                                          : ", outside 0 to 1 (add --allow-out-of-range to load "
                                            "it anyway)"));
    }
}

}  // namespace

// The list is built in index order, so an entry's position is its parameter index. It is rebuilt
// on each call from the names the effect reports at that moment.
ParameterAssignment parseAssignment(EffectSession& session, const std::string& text,
                                    bool allowOutOfRange) {
    std::vector<SetParameter> parameters;
    for (std::int32_t i = 0; i < session.numParams(); ++i) {
        parameters.push_back(
            SetParameter{session.instance().parameterName(i), session.ownFacts(i)});
    }
    return readAssignment(parameters, text, allowOutOfRange);
}

// Settings go from broad to narrow, each step overriding the one before: the bank fills all its
// programs, one program is selected, the preset replaces that program's contents, and single
// assignments come last. Changing the order would let a preset wipe out a --set value.
void applySettings(EffectSession& session, const EffectSettings& settings) {
    std::optional<std::int32_t> program = settings.program;
    if (!settings.bankPath.empty()) {
        const BankPreset bank =
            decodeBank(readPresetFile(settings.bankPath), identityOf(session), settings.bankPath);
        // The whole bank is checked before any of it is loaded, so a bad value in its last program
        // does not leave the earlier ones already replaced.
        for (std::size_t p = 0; p < bank.programs.size(); ++p) {
            checkValues(session, bank.programs[p], settings.bankPath,
                        "program " + std::to_string(p), settings.allowOutOfRange);
        }
        // Loading selects each program in turn and ends on the last one, which is why a program
        // has to be chosen again below.
        for (std::size_t p = 0; p < bank.programs.size(); ++p) {
            session.setProgram(static_cast<std::int32_t>(p));
            loadProgram(session, bank.programs[p]);
        }
        // An explicit choice beats the bank's own. If the bank stores 3 as current and the command
        // line says 5, program 5 is used; with neither given, program 0 is.
        if (!program) {
            program = bank.currentProgram.value_or(0);
        }
    }
    if (program) {
        session.setProgram(*program);
    }
    // This must follow the program selection, because the preset is loaded into whichever program
    // is current.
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
    // Assignments are applied in command-line order, so when one parameter is set twice the later
    // value stands.
    for (const ParameterAssignment& assignment : assignments) {
        session.instance().setParameter(assignment.index, assignment.value);
    }
}

namespace {

std::string loweredExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// A name that says the other kind of preset file is refused: a program is no bank.
void refuseTheOtherKind(const std::string& path, const char* option, const char* other,
                        const char* otherOption, const char* what) {
    // An empty path means the option was not used. Only the other kind's extension is refused, in
    // any letter case (.FXB as well as .fxb); other names, or none at all, pass.
    if (!path.empty() && loweredExtension(path) == other) {
        throw usageError(path + ": " + option + " writes " + what + ", and the name says " + other +
                         " (" + otherOption + " writes those)");
    }
}

}  // namespace

void saveRequestedPresets(EffectSession& session, const EffectSettings& settings,
                          PendingOutputs* pending) {
    // Both names are checked before either file is written, so a wrong bank name does not leave a
    // preset half of the work done.
    refuseTheOtherKind(settings.savePresetPath, "--save-preset", ".fxb", "--save-bank",
                       "one program (.fxp)");
    refuseTheOtherKind(settings.saveBankPath, "--save-bank", ".fxp", "--save-preset",
                       "a bank of all programs (.fxb)");
    PendingOutputs written;
    const PresetIdentity identity = identityOf(session);
    // The single program is saved first, while the one chosen by the settings is still selected;
    // the bank loop below moves through all of them.
    if (!settings.savePresetPath.empty()) {
        written.push_back(writtenPresetFile(
            settings.savePresetPath,
            encodeProgram(identity, {session.programName(), session.parameters()})));
    }
    if (!settings.saveBankPath.empty()) {
        // The effect can only be asked about its current program, so each is selected to be read
        // and the original is then restored. Without that, whatever uses the session next, such as
        // describeProgram, would see the last program.
        const std::int32_t current = session.program();
        std::vector<ProgramPreset> programs;
        for (std::int32_t p = 0; p < session.numPrograms(); ++p) {
            session.setProgram(p);
            programs.push_back({session.programName(), session.parameters()});
        }
        session.setProgram(current);
        written.push_back(writtenPresetFile(settings.saveBankPath, encodeBank(identity, programs)));
    }
    // Given a list, the outputs are handed over uncommitted, and the caller then owns them and
    // decides when to commit. Otherwise they are committed here.
    if (pending != nullptr) {
        std::move(written.begin(), written.end(), std::back_inserter(*pending));
        return;
    }
    // These pointers only borrow: `written` keeps ownership and must outlive the commitTogether
    // call.
    std::vector<AtomicOutput*> outputs;
    for (const auto& output : written) {
        outputs.push_back(output.get());
    }
    commitTogether(outputs);
}

std::string describeProgram(EffectSession& session) {
    std::string line =
        "program " + std::to_string(session.program()) + " \"" + session.programName() + "\":";
    envhost::PluginInstance& effect = session.instance();
    for (std::int32_t i = 0; i < session.numParams(); ++i) {
        std::string display = effect.parameterDisplay(i);
        // Padding in front of the value is dropped, so "  0.50" becomes "0.50". For an all-blank
        // display the search returns npos, and erasing that many characters leaves it empty.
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

// Rate and block size are set while the effect is still off, then the settings, and processing is
// switched on last, so the first block is already processed with the final values.
void startForRender(EffectSession& session, const EffectSettings& settings, float sampleRate,
                    std::int32_t blockSize) {
    session.setSampleRate(sampleRate);
    session.setBlockSize(blockSize);
    applySettings(session, settings);
    session.start();
}

// Applies the settings to a temporary instance, so a bad preset, program or assignment fails
// before any audio is rendered. The session is created for rendering, so an unsuitable effect is
// refused here too. It is never started, and it closes on return; only the description and the
// saved presets remain.
std::string checkSettings(const std::shared_ptr<envhost::PluginLibrary>& library,
                          const EffectSettings& settings, PendingOutputs* pending) {
    EffectSession session(library);
    applySettings(session, settings);
    saveRequestedPresets(session, settings, pending);
    return describeProgram(session);
}

}  // namespace envcli
