// A command of the tool, as main sees it: the subcommand it added to the app, and what runs it
// once the command line is parsed. Each command adds its own subcommand and options (see
// render_command.h, info_command.h, demo_command.h) and keeps what they fill.
#pragma once

#include <functional>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace envcli {

struct Command {
    CLI::App* subcommand;
    // The exit status, or throws CliError. Call only when `subcommand` was parsed.
    std::function<int()> run;
};

// -q, --quiet, for the commands that report what they wrote.
void addQuietFlag(CLI::App& command, bool& quiet);

// For a number option: a finite number from `minimum` to `maximum`, refused as --set refuses
// its values ("nan" is not a number; 2 lies outside 0 to 1).
CLI::Validator numberFrom(double minimum, double maximum);

// For an option that names something (an encoding, a file): an empty text is refused, not taken
// for the option left out.
CLI::Validator notEmpty();

}  // namespace envcli
