// `envfilter demo`: adds the subcommand and its options to the app.
#pragma once

#include "cli/commands/command.h"

namespace envcli {

Command addDemoCommand(CLI::App& app);

}  // namespace envcli
