// envfilter: a command-line host for the EnvelopeFilter plug-in. It loads the plug-in library
// and drives it through its record exactly as a DAW does, so what it renders is what a host gets.
#include <CLI/CLI.hpp>

#include <sys/resource.h>

#include <cstdio>
#include <thread>

#include "cli/atomic_output.h"
#include "cli/audio_format.h"
#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/output_options.h"

#ifndef ENVFILTER_VERSION
#define ENVFILTER_VERSION "unknown"
#endif

namespace {

using namespace envcli;

void addQuiet(CLI::App& command, CommonOptions& common) {
    command.add_flag("-q,--quiet", common.quiet, "Print nothing but errors and warnings (and no progress bar)");
}

int run(int argc, char** argv) {
    CLI::App app{"envfilter: renders audio through the EnvelopeFilter plug-in, loaded as a VST "
                 "host loads it.",
                 "envfilter"};
    app.set_version_flag("--version", std::string("envfilter ") + ENVFILTER_VERSION);
    app.require_subcommand(1);
    app.footer("Run 'envfilter COMMAND --help' for a command's options.");

    CommonOptions common;
    EffectSettings settings;

    RenderOptions render;
    CLI::App* renderCommand = app.add_subcommand(
        "render", "Render IN to OUT through the effect, or several inputs into a folder (-o DIR)");
    renderCommand->add_option("IN OUT", render.files,
                              "IN OUT, or IN... with -o DIR. '-' is standard input as IN, "
                              "standard output as OUT (in a container that streams: " +
                                  streamableContainers() + "; see --ext)")
        ->required()
        ->type_name("FILE");
    renderCommand->add_option("-o,--output-dir", render.outputDir,
                              "Render every input into DIR, under its own file name")
        ->type_name("DIR");
    renderCommand->add_option("--block", render.blockSize,
                              "Frames per processReplacing call (the last block may be shorter)")
        ->check(CLI::Range(1, 65536))
        ->capture_default_str();
    addOutputOptions(*renderCommand, render);
    renderCommand->add_option("--plot", render.plotPath,
                              "Also draw a PNG: input level, spectrograms of input and output, "
                              "and what the filter did, over time")
        ->type_name("FILE.png");
    CLI::Option* force = renderCommand->add_flag(
        "--force", render.force,
        "Allow OUT to replace IN, and replace outputs you could not write (where the system "
        "lets you)");
    renderCommand
        ->add_flag("-n,--no-clobber", render.noClobber,
                   "Never replace an existing file (OUT, --plot, --save-preset, --save-bank)")
        ->excludes(force);
    renderCommand->add_option("-j,--jobs", render.jobs,
                              "Files rendered at once in a batch (default: the number of cores, " +
                                  std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
                                  " here)")
        ->check(CLI::Range(1u, 1024u));
    addEffectOptions(*renderCommand, settings);
    addQuiet(*renderCommand, common);

    InfoOptions info;
    CLI::App* infoCommand = app.add_subcommand(
        "info", "Show the effect's record, programs and parameters (after any settings given)");
    infoCommand->add_flag("--json", info.json, "Print JSON for scripts");
    addEffectOptions(*infoCommand, settings);

    DemoOptions demo;
    CLI::App* demoCommand = app.add_subcommand(
        "demo", "Make a bass phrase, render it with the default program, and draw the result");
    demoCommand->add_option("dir", demo.dir, "Folder for the files")->capture_default_str();
    addEffectOptions(*demoCommand, settings);
    addQuiet(*demoCommand, common);

    // No command: the usage. A word that is no command: said so, not "A subcommand is required".
    if (argc < 2) {
        std::fprintf(stderr, "%s", app.help().c_str());
        return kExitUsage;
    }
    const std::string first = argv[1];
    const bool known = renderCommand->check_name(first) || infoCommand->check_name(first) ||
                       demoCommand->check_name(first);
    if (!first.empty() && first[0] != '-' && !known) {
        std::fprintf(stderr,
                     "envfilter: error: '%s' is not a command (render, info or demo; see "
                     "envfilter --help)\n",
                     first.c_str());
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
        std::fprintf(stderr, "envfilter: error: %s (see envfilter --help)\n", e.what());
        return kExitUsage;
    }

    if (renderCommand->parsed()) {
        return runRender(render, settings, common);
    }
    if (infoCommand->parsed()) {
        return runInfo(info, settings);
    }
    return runDemo(demo, settings, common);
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
        std::fprintf(stderr, "envfilter: error: %s\n", e.what());
        return e.status();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "envfilter: error: %s\n", e.what());
        return kExitFailure;
    }
}
