// The options of every command that makes an instance: plug-in, program, --set, presets.
#include "cli/commands/effect_options.h"

#include <CLI/CLI.hpp>

#include "cli/commands/command.h"
#include "cli/session/effect_settings.h"

namespace envcli {

// Binds each option to a field of `settings` by reference, so `settings` must stay where it is
// until the command line is parsed. No plug-in or preset is opened here; the command acts on the
// fields when it runs.
void addEffectOptions(CLI::App& command, EffectSettings& settings) {
    command
        .add_option("--plugin", settings.pluginPath,
                    "Plug-in library to load (default: the EnvelopeFilter.so built or "
                    "installed beside this tool)")
        ->type_name("PATH")
        ->check(notEmpty());
    command
        .add_option("--program", settings.program,
                    "Program to select (from a --bank, the one to use)")
        ->type_name("N");
    // CLI11 lets a list option take all the plain words that follow it. With
    // allow_extra_args(false) each --set takes one, so in `--set NAME=0.5 in.wav` the second word
    // is left for the command's own arguments.
    command
        .add_option("--set", settings.assignments,
                    "Parameter value NAME=VALUE or INDEX=VALUE: VALUE the stored value from "
                    "0 to 1, or EnvelopeFilter's own in the unit it shows (2.4kHz, 50%, "
                    "-52.5dB, 63.5ms, 0.2s; a space before the unit as you like); the name "
                    "as the plug-in reports it, case and '-' for ' ' as you like "
                    "(repeatable)")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    command.add_flag("--allow-out-of-range", settings.allowOutOfRange,
                     "Accept finite values outside 0 to 1, from --set and from presets (the "
                     "plug-in stores them as given)");
    // Each check sees one option alone, and '-' passes it. That --preset and --bank cannot both
    // read standard input concerns the pair, so runInfo tests it after parsing.
    command
        .add_option("--preset", settings.presetPath,
                    "Load a program preset (.fxp) into the current program ('-': standard "
                    "input)")
        ->type_name("FILE.fxp")
        ->check(notEmpty());
    command
        .add_option("--bank", settings.bankPath,
                    "Load a bank preset (.fxb) into all programs ('-': standard input)")
        ->type_name("FILE.fxb")
        ->check(notEmpty());
    // The same holds for the two save options: runInfo refuses '-' for both, and moves its own
    // report to standard error when one of them has it.
    command
        .add_option("--save-preset", settings.savePresetPath,
                    "Write the current program, after all settings, as a .fxp ('-': "
                    "standard output, where info then leaves its table to standard error)")
        ->type_name("FILE.fxp")
        ->check(notEmpty());
    command
        .add_option("--save-bank", settings.saveBankPath,
                    "Write all programs, after all settings, as a .fxb ('-': standard "
                    "output, as --save-preset)")
        ->type_name("FILE.fxb")
        ->check(notEmpty());
}

}  // namespace envcli
