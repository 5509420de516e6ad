// `envfilter render`: adds the subcommand and its options to the app.
#pragma once

#include "cli/commands/command.h"

namespace envcli {

Command addRenderCommand(CLI::App& app);

}  // namespace envcli
