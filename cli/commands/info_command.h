// `envfilter info`: adds the subcommand and its options to the app.
#pragma once

#include "cli/commands/command.h"

namespace envcli {

Command addInfoCommand(CLI::App& app);

}  // namespace envcli
