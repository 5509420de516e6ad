// A command of the tool, as main sees it: the subcommand it added to the app, and what runs it
// once the command line is parsed. Each command adds its own subcommand and options (see
// render_command.h, info_command.h, demo_command.h) and keeps what they fill.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace envcli {

struct Command {
    CLI::App* subcommand;
    // The exit status, or throws CliError. Call only when `subcommand` was parsed.
    std::function<int()> run;
};

// -q, --quiet, for the commands that report what they wrote.
void addQuietFlag(CLI::App& command, bool& quiet);

}  // namespace envcli
