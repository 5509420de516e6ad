#include "cli/commands/command.h"

#include <CLI/CLI.hpp>

namespace envcli {

void addQuietFlag(CLI::App& command, bool& quiet) {
    command.add_flag("-q,--quiet", quiet, "Print nothing but errors and warnings (and no progress bar)");
}

}  // namespace envcli
