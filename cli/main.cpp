// envfilter: a command-line host for the EnvelopeFilter plug-in. It loads the plug-in library
// and drives it through its record exactly as a DAW does, so what it renders is what a host gets.
#include <CLI/CLI.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

#include "cli/base/errors.h"
#include "cli/base/shown_text.h"
#include "cli/commands/demo_command.h"
#include "cli/commands/info_command.h"
#include "cli/commands/render_command.h"
#include "cli/outputs/atomic_output.h"

#ifndef ENVFILTER_VERSION
#define ENVFILTER_VERSION "unknown"
#endif

namespace {

using namespace envcli;

// The commands' names as a sentence lists them: "render, info or demo".
template <std::size_t N>
std::string commandNames(const Command (&commands)[N]) {
    std::string names;
    for (std::size_t i = 0; i < N; ++i) {
        names += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + commands[i].subcommand->get_name();
    }
    return names;
}

int run(int argc, char** argv) {
    CLI::App app{
        "envfilter: renders audio through the EnvelopeFilter plug-in, loaded as a VST "
        "host loads it.",
        "envfilter"};
    app.set_version_flag("--version", std::string("envfilter ") + ENVFILTER_VERSION);
    app.require_subcommand(1);

    // The commands, in the order --help lists them.
    const Command commands[] = {
        addRenderCommand(app),
        addInfoCommand(app),
        addDemoCommand(app),
    };
    // After the commands, which would inherit it and point to themselves.
    app.footer("Run 'envfilter COMMAND --help' for a command's options.");

    // No command: the usage. A word that is no command: said so, not "A subcommand is required".
    if (argc < 2) {
        std::fprintf(stderr, "%s", app.help().c_str());
        return kExitUsage;
    }
    const std::string first = argv[1];
    const bool known = std::any_of(std::begin(commands), std::end(commands), [&](const Command& c) {
        return c.subcommand->check_name(first);
    });
    if (!first.empty() && first[0] != '-' && !known) {
        std::fprintf(stderr, "envfilter: error: '%s' is not a command (%s; see envfilter --help)\n",
                     escapedText(first).c_str(), commandNames(commands).c_str());
        return kExitUsage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The help of the command whose options went wrong: the top level lists none of them.
        std::string help = "envfilter --help";
        for (const Command& command : commands) {
            if (command.subcommand->parsed()) {
                help = "envfilter " + command.subcommand->get_name() + " --help";
            }
        }
        std::fprintf(stderr, "envfilter: error: %s (see %s)\n", escapedText(e.what()).c_str(),
                     help.c_str());
        return kExitUsage;
    }

    for (const Command& command : commands) {
        if (command.subcommand->parsed()) {
            return command.run();
        }
    }
    return kExitUsage;  // not reached: the app requires one command
}

// A batch keeps a few descriptors open for each file in flight (input, temporary output, the
// writer's): up to 1024 files at once take more than the usual soft limit of 1024.
void allowEveryDescriptor() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

}  // namespace

int main(int argc, char** argv) {
    allowEveryDescriptor();
    removeTemporaryFilesOnSignals();
    try {
        return run(argc, argv);
    } catch (const CliError& e) {
        std::fprintf(stderr, "envfilter: error: %s\n", escapedText(e.what()).c_str());
        return e.status();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "envfilter: error: %s\n", escapedText(e.what()).c_str());
        return kExitFailure;
    }
}
