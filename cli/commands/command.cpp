// A command of the tool as main sees it: its subcommand, and what runs it.
#include "cli/commands/command.h"

#include <CLI/CLI.hpp>

#include "cli/base/number_text.h"

namespace envcli {

void addQuietFlag(CLI::App& command, bool& quiet) {
    command.add_flag("-q,--quiet", quiet,
                     "Print nothing but errors and warnings (and no progress bar)");
}

CLI::Validator numberFrom(double minimum, double maximum) {
    return CLI::Validator(
        [minimum, maximum](std::string& text) { return numberRefusal(text, minimum, maximum); },
        std::string());  // the option's own help says the range
}

CLI::Validator notEmpty() {
    return CLI::Validator(
        [](std::string& text) {
            return text.empty() ? std::string("is empty; leave the option out for its default")
                                : std::string();
        },
        std::string());
}

}  // namespace envcli
