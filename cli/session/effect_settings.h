// What the command line says about the effect (commands/effect_options.h fills it): which plug-in,
// which program, presets to load and save, and parameter values. Shared by every command that
// makes an instance.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/session/set_reader.h"

namespace envhost {
class PluginLibrary;
}

namespace envcli {

class AtomicOutput;
class EffectSession;

struct EffectSettings {
    std::string pluginPath;  // empty: the library built or installed beside the tool
    std::optional<std::int32_t> program;
    std::vector<std::string> assignments;  // NAME=VALUE or INDEX=VALUE, applied in order
    bool allowOutOfRange = false;
    std::string presetPath;
    std::string bankPath;
    std::string savePresetPath;
    std::string saveBankPath;
};

// The plug-in path to load.
std::string resolvedPluginPath(const EffectSettings& settings);

// Brings a freshly opened instance to the settings: bank, program, preset, then the assignments.
// Throws CliError.
void applySettings(EffectSession& session, const EffectSettings& settings);

// Sets a fresh instance up as a host does before it plays: the sample rate and block size of
// the audio to come, then the settings (applySettings), then processing on. Throws CliError.
void startForRender(EffectSession& session, const EffectSettings& settings, float sampleRate,
                    std::int32_t blockSize);

// Outputs written and not yet put in place (see commitTogether).
using PendingOutputs = std::vector<std::unique_ptr<AtomicOutput>>;

// Writes the presets that the settings ask for, from the instance's current state, and puts them
// in place together; with `pending`, leaves them there for the caller to put in place with what
// else it writes. Throws CliError.
void saveRequestedPresets(EffectSession& session, const EffectSettings& settings,
                          PendingOutputs* pending = nullptr);

// The current program in a line, as the plug-in shows it: name, then each parameter's name,
// display text and label.
std::string describeProgram(EffectSession& session);

// Validates the settings on an instance of their own and writes the presets they ask for, before
// any audio is touched, so that a bad --set or preset fails a run with nothing written (with
// `pending`, not yet put in place: a render puts them in place with its OUT). Gives
// describeProgram of the result.
std::string checkSettings(const std::shared_ptr<envhost::PluginLibrary>& library,
                          const EffectSettings& settings, PendingOutputs* pending = nullptr);

// One --set, resolved against the effect's parameters (set_reader.h). Throws a usage error.
ParameterAssignment parseAssignment(EffectSession& session, const std::string& text,
                                    bool allowOutOfRange);

}  // namespace envcli
