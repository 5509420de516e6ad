// `envfilter render`: one file (IN OUT) or a batch (IN... -o DIR, see render_batch.h), rendered
// with one effect instance per file.
#include "cli/commands/render_command.h"

#include <CLI/CLI.hpp>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/audio/audio_format.h"
#include "cli/base/errors.h"
#include "cli/base/shown_text.h"
#include "cli/commands/effect_options.h"
#include "cli/commands/output_options.h"
#include "cli/commands/progress.h"
#include "cli/commands/render_batch.h"
#include "cli/commands/render_options.h"
#include "cli/commands/render_paths.h"
#include "cli/commands/render_report.h"
#include "cli/commands/run_report.h"
#include "cli/outputs/atomic_output.h"
#include "cli/outputs/file_identity.h"
#include "cli/render/render_file.h"
#include "cli/session/effect_session.h"
#include "cli/session/effect_settings.h"

namespace envcli {

namespace fs = std::filesystem;

namespace {

// "3 files: in.wav, b=2, out.wav", and for a word that looks like a parameter value and names no
// file, that --set takes one value each time.
std::string namedFiles(const std::vector<std::string>& files) {
    std::string text = std::to_string(files.size()) + (files.size() == 1 ? " file" : " files");
    std::string looksLikeSet;
    for (std::size_t i = 0; i < files.size(); ++i) {
        text += (i == 0 ? ": " : ", ") + shownText(files[i]);
        std::error_code error;
        // A second value after one --set ends up among the file names, as b=2 does in "--set a=1
        // b=2 in.wav out.wav". A word that exists as a file is taken as a file, even with '=' in
        // it. The error_code overload keeps a failed lookup from throwing, and only the first such
        // word is kept for the hint.
        if (looksLikeSet.empty() && files[i].find('=') != std::string::npos &&
            !fs::exists(files[i], error)) {
            looksLikeSet = shownText(files[i]);
        }
    }
    if (!looksLikeSet.empty()) {
        text += "; --set takes one NAME=VALUE, so give it again before " + looksLikeSet;
    }
    return text;
}

// --quality with --ext of a container that has no lossy codec: refused before a batch starts.
void refuseQualityWithout(const RenderOptions& options, int container) {
    // The container is compared as a libsndfile major format; Ogg covers both Vorbis and Opus. The
    // message quotes options.extension, so call this only when --ext was given.
    if (options.quality && container != SF_FORMAT_OGG && container != SF_FORMAT_MPEG) {
        throw usageError("--quality is for Vorbis, Opus and MP3 outputs, not ." +
                         options.extension + " files");
    }
}

// The picture is a PNG, and its name says so (standard output, '-', has no name to say it).
void refuseUnnamedPicture(const std::string& plotPath) {
    // Lower-casing lets .PNG pass. The lambda takes unsigned char because tolower is undefined for
    // negative values other than EOF. An empty path means no --plot and passes.
    std::string extension = fs::path(plotPath).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!plotPath.empty() && !isStandardStream(plotPath) && extension != ".png") {
        throw usageError(plotPath + ": --plot draws a PNG; give it a name that ends in .png");
    }
}

// Expects exactly two names in options.files, which runRender has made sure of. Path checks come
// first, then the plug-in and its settings, then the render, so a bad path is refused before the
// costlier work. Only a CliError from the render itself adds a failed line to the report; one
// thrown by the earlier steps leaves without a line.
int renderOne(const RenderOptions& options, const EffectSettings& settings, RunReport& report) {
    RenderRequest request;
    request.input = options.files[0];
    request.output = options.files[1];
    applyOutputOptions(options, request);
    request.blockSize = options.blockSize;
    request.plotPath = options.plotPath;
    const auto shown = [](const std::string& path, const char* stream) {
        return isStandardStream(path) ? std::string(stream) : fs::path(path).filename().string();
    };
    request.plotLabels.title = "EnvelopeFilter: " + shown(request.input, "standard input") +
                               " rendered to " + shown(request.output, "standard output");
    // Everything else this run reads or writes by name is gathered here, so that IN and OUT can be
    // compared with all of it in one call. The report is added separately because it is not part
    // of the effect's settings.
    std::vector<NamedPath> others = settingsPaths(settings, request.plotPath);
    addReportPath(others, options.reportPath);
    refuseSharedPaths({{request.input, request.output}}, others, options.force);
    checkOutputPath(request.output);
    checkOutputs(others);
    refuseUnnamedPicture(request.plotPath);

    // Clears what killed runs left beside OUT. Links are followed first, so the folder cleaned is
    // the one that holds the real file, not the one that holds the link.
    if (!isStandardStream(request.output)) {
        const fs::path target = followLinks(request.output);
        std::error_code error;
        // A new name or a regular file qualifies. An existing device or pipe does not: for
        // /dev/null, this keeps the cleaning out of /dev.
        if (!fs::exists(target, error) || fs::is_regular_file(target, error)) {
            removeLeftoversIn(target.parent_path().string());
        }
    }
    auto library = loadPlugin(resolvedPluginPath(settings));
    // Owns the pending preset files until this function returns. The request below gets plain
    // pointers to them, so this must stay declared outside the render call and must not be changed
    // after the pointers are taken.
    PendingOutputs presets;  // put in place with OUT
    // One call does two jobs: it fills presets with the files to be put in place, and its result
    // becomes the second line of the plot's labels.
    request.plotLabels.subtitle = checkSettings(library, settings, &presets);
    for (const auto& preset : presets) {
        request.putInPlaceWith.push_back(preset.get());
    }

    // Made on the first progress call, since the total is known only then. Held by pointer so that
    // it can be destroyed early, which clears its line from the terminal.
    std::unique_ptr<ProgressBar> bar;
    const bool showBar = !options.quiet && ProgressBar::wanted();
    ReportLine line(request.input, request.output);
    RenderSummary summary{};
    try {
        summary = renderNamingTheFile(
            library, settings, request, [&](std::int64_t done, std::int64_t total) {
                if (showBar && !bar) {
                    bar = std::make_unique<ProgressBar>(fs::path(request.input).filename().string(),
                                                        total, true);
                }
                if (bar) {
                    bar->update(done);
                }
            });
    } catch (const CliError& failure) {
        // The bar goes first, so that the error message printed further up starts on a clean line.
        // The bare throw passes on the same exception, with its own type and exit status.
        bar.reset();
        line.status = "failed";
        line.error = failure.what();
        report.add(line);
        throw;
    }
    // The messages below go straight to stderr and not through ProgressBar::print, so the bar has
    // to be gone before them or they would run into its line.
    bar.reset();
    const std::vector<std::string> warnings = renderWarnings(request.output, summary);
    line.written(summary.frames, summary.sampleRate);
    line.warnings(warnings);
    report.add(line);
    // Warnings appear even with --quiet, which silences only the "wrote" lines. Names are escaped
    // because a file name may hold control characters that the terminal would obey.
    for (const std::string& warning : warnings) {
        std::fprintf(stderr, "envfilter: warning: %s\n", escapedText(warning).c_str());
    }
    if (!options.quiet) {
        std::fprintf(stderr, "wrote %s (%s)\n", escapedText(request.output).c_str(),
                     describe(summary).c_str());
        if (!request.plotPath.empty()) {
            std::fprintf(stderr, "wrote %s\n", escapedText(request.plotPath).c_str());
        }
    }
    return kExitOk;
}

// Turns the parsed options into either one render or a batch. Contradictions between options are
// refused here, where all of them are known; CLI11 has already checked each on its own. The
// replace policy is set before anything else because the output checks and writes further down
// take no such argument.
int runRender(RenderOptions options, const EffectSettings& settings) {
    setReplacePolicy({options.force, options.noClobber});
    if (!options.filesFrom.empty()) {
        if (options.outputDir.empty()) {
            throw usageError("--files-from lists the inputs of a batch; give -o DIR too");
        }
    } else if (options.nulSeparated) {
        throw usageError("-0 says how --files-from separates its names; give --files-from too");
    }
    // Called for its check alone, so the result is dropped; the name itself travels on to the
    // request.
    if (!options.encoding.empty()) {
        encodingForName(options.encoding);
    }
    // With --ext, the extension given there is looked up and OUT's own is not examined here.
    // Without it, OUT's name is looked up only when there are exactly two names and no -o, the one
    // case where the second name is an output.
    if (!options.extension.empty()) {
        refuseQualityWithout(options, containerForExtension(options.extension));
    } else if (options.outputDir.empty() && options.files.size() == 2) {
        containerForPath(options.files[1]);  // an unknown extension fails before any work
    }
    // -o alone selects a batch: "render a.wav b.wav -o DIR" reads both files, and b.wav is not an
    // output. Names may come from the command line, from the list, or from both.
    if (!options.outputDir.empty()) {
        if (options.files.empty() && options.filesFrom.empty()) {
            throw usageError("render -o DIR needs at least one input file, or --files-from");
        }
        return renderBatch(options, settings);
    }
    // Past this point files[0] and files[1] exist, which the report check below and renderOne rely
    // on.
    if (options.files.size() != 2) {
        throw usageError("render takes IN OUT, or several inputs with -o DIR (got " +
                         namedFiles(options.files) + ")");
    }
    // Two writers on standard output would mix JSON lines with audio or picture bytes. A batch
    // returned above, so OUT here is a single name.
    if (isStandardStream(options.reportPath) &&
        (isStandardStream(options.files[1]) || isStandardStream(options.plotPath))) {
        throw usageError("--report -: standard output is " +
                         std::string(isStandardStream(options.files[1]) ? "OUT" : "--plot's") +
                         " already; give the report a file");
    }
    // A throw from renderOne skips close and leaves the report to its destructor; on success,
    // close runs before the status is returned, so an error it throws still reaches the caller.
    RunReport report(options.reportPath);
    const int status = renderOne(options, settings, report);
    report.close();
    return status;
}

// Kept in one object so that a single shared pointer holds alive everything the options write to.
struct RenderCommandOptions {
    RenderOptions render;
    EffectSettings settings;
};

}  // namespace

// CLI11 stores references to the fields bound below and writes to them during parsing, after this
// function has returned. Shared ownership, passed on to the callback at the end, keeps them valid
// until then.
Command addRenderCommand(CLI::App& app) {
    auto options = std::make_shared<RenderCommandOptions>();
    RenderOptions& render = options->render;
    CLI::App* command = app.add_subcommand(
        "render", "Render IN to OUT through the effect, or several inputs into a folder (-o DIR)");
    // One positional list takes every name, with no count enforced here, because whether the last
    // is an output depends on -o. runRender sorts that out.
    command
        ->add_option("IN OUT", render.files,
                     "IN OUT, or IN... with -o DIR. '-' is standard input as IN, "
                     "standard output as OUT (in a container that streams: " +
                         streamableContainers() + "; see --ext)")
        ->type_name("FILE");
    command
        ->add_option("-o,--output-dir", render.outputDir,
                     "Render every input into DIR, under its own file name")
        ->type_name("DIR")
        ->check(notEmpty());
    command
        ->add_option("--files-from", render.filesFrom,
                     "Also render the inputs listed in FILE ('-': standard input), one name "
                     "a line (with -0, NUL-separated, as find -print0 writes them); needs -o. "
                     "A listed '-' is a file of that name; an empty list is nothing to do")
        ->type_name("FILE")
        ->check(notEmpty());
    command->add_flag("-0,--null", render.nulSeparated,
                      "The names in --files-from are separated by NUL bytes, not newlines");
    command
        ->add_option("--report", render.reportPath,
                     "Write a JSON line for each input as it ends ('-': standard output): "
                     "input, output, status (ok, skipped, failed), frames, seconds, elapsed, "
                     "error; input_bytes, output_bytes for a name that is not UTF-8")
        ->type_name("FILE")
        ->check(notEmpty());
    command
        ->add_option("--block", render.blockSize,
                     "Frames per processReplacing call (the last block may be shorter)")
        ->check(CLI::Range(1, 65536))
        ->capture_default_str();
    addOutputOptions(*command, render);
    command
        ->add_option("--plot", render.plotPath,
                     "Also draw a PNG: input level, spectrograms of input and output, "
                     "and what the filter did, over time (a name ending in .png, or -)")
        ->type_name("FILE.png")
        ->check(notEmpty());
    CLI::Option* force = command->add_flag(
        "--force", render.force,
        "Allow OUT to replace IN, and replace outputs you could not write (where the system "
        "lets you)");
    // The two flags ask for opposite things, so excludes makes giving both a parse error.
    command
        ->add_flag("-n,--no-clobber", render.noClobber,
                   "Never replace an existing file (OUT, --plot, --save-preset, --save-bank), "
                   "nor one that appears there while the render runs; a batch reports the "
                   "outputs it kept as skipped, not failed")
        ->excludes(force);
    // The field's own value, 0, stands for the number of cores and cannot be typed, as the range
    // starts at 1. hardware_concurrency may return 0 when it cannot tell, hence the floor of 1 in
    // the help text.
    command
        ->add_option("-j,--jobs", render.jobs,
                     "Files rendered at once in a batch (default: the number of cores, " +
                         std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
                         " here; fewer, and said, where ulimit -n allows fewer)")
        ->check(CLI::Range(1u, 1024u));
    addEffectOptions(*command, options->settings);
    addQuietFlag(*command, render.quiet);
    // Captures the shared pointer by value, so the options live as long as the command. Their
    // values are read when the callback runs, after parsing.
    return Command{command, [options] { return runRender(options->render, options->settings); }};
}

}  // namespace envcli
