// The options of every command that makes an instance: --plugin, --program, --set, presets to
// load and save (EffectSettings).
#pragma once

namespace CLI {
class App;
}

namespace envcli {

struct EffectSettings;

// Adds the options that fill `settings` to a command.
void addEffectOptions(CLI::App& command, EffectSettings& settings);

}  // namespace envcli
