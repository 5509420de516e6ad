// `envfilter render IN... -o DIR`: every input rendered into DIR, a few files at a time.
#include "cli/commands/render_batch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/audio/audio_format.h"
#include "cli/audio/sound_file.h"
#include "cli/base/errors.h"
#include "cli/base/shown_text.h"
#include "cli/commands/output_options.h"
#include "cli/commands/progress.h"
#include "cli/commands/render_options.h"
#include "cli/commands/render_paths.h"
#include "cli/commands/render_report.h"
#include "cli/commands/run_report.h"
#include "cli/outputs/atomic_output.h"
#include "cli/render/render_file.h"
#include "cli/session/effect_session.h"
#include "cli/session/effect_settings.h"

namespace envcli {

namespace fs = std::filesystem;

namespace {

// A batch's output for `input`: its file name in the folder, with --ext's extension if given
// (song.wav becomes DIR/song.flac).
std::string batchOutputName(const RenderOptions& options, const std::string& input) {
    if (input == "-") {
        throw usageError("-: standard input has no name to write under in a batch; render it "
                         "alone (render - OUT)");
    }
    fs::path name = fs::path(input).filename();
    if (!options.extension.empty()) {
        containerForExtension(options.extension);  // a usage error for an unknown one
        const std::string& ext = options.extension;
        name.replace_extension(ext[0] == '.' ? ext : "." + ext);
    }
    return (fs::path(options.outputDir) / name).string();
}

// The frames of the whole batch, for one progress bar over it; -1 when some input does not say
// (a pipe, or compressed audio of unknown length). Pipes are not opened here: what they hold can
// be read only once.
std::int64_t batchLength(const std::vector<RenderRequest>& requests) {
    std::int64_t total = 0;
    for (const RenderRequest& request : requests) {
        std::error_code error;
        if (!fs::is_regular_file(request.input, error)) {
            if (fs::exists(request.input, error)) {
                return -1;
            }
            continue;  // reported when its turn comes
        }
        try {
            const std::int64_t frames = SoundReader(request.input).frames();
            if (frames < 0) {
                return -1;
            }
            total += frames;
        } catch (const CliError&) {
            // Reported when its turn comes.
        }
    }
    return total;
}

// The requests of a batch, in input order; two inputs of the same file name are refused.
std::vector<RenderRequest> batchRequests(const RenderOptions& options) {
    // Output names: the input's file name in the output folder, so a run is predictable.
    std::vector<RenderRequest> requests;
    std::set<std::string> taken;
    for (const std::string& input : options.files) {
        RenderRequest request;
        request.input = input;
        request.output = batchOutputName(options, input);
        applyOutputOptions(options, request);
        request.blockSize = options.blockSize;
        if (!taken.insert(fs::path(request.output).filename().string()).second) {
            throw usageError(input + ": another input has the same name, and both would be " +
                             request.output);
        }
        requests.push_back(request);
    }
    return requests;
}

// Before any file: the paths, the settings on an instance of their own, the output folder.
std::shared_ptr<envhost::PluginLibrary> prepareBatch(const RenderOptions& options,
                                                     const EffectSettings& settings,
                                                     const std::vector<RenderRequest>& requests) {
    std::vector<std::pair<std::string, std::string>> inOut;
    for (const RenderRequest& request : requests) {
        inOut.emplace_back(request.input, request.output);
    }
    std::vector<NamedPath> others = settingsPaths(settings, std::string());
    addReportPath(others, options.reportPath);
    refuseSharedPaths(inOut, others, options.force);
    checkOutputs(others);

    auto library = loadPlugin(resolvedPluginPath(settings));
    checkSettings(library, settings);
    std::error_code error;
    fs::create_directories(options.outputDir, error);
    if (!fs::is_directory(options.outputDir)) {
        throw CliError(options.outputDir + ": cannot make the output folder" +
                       (error ? ": " + error.message() : std::string()));
    }
    return library;
}

// How one file of the batch went: kept (--no-clobber), a failure (and its status), or what was
// written and any warning.
struct FileOutcome {
    bool skipped = false;
    std::string failure;
    int status = kExitOk;
    std::string summary;
    std::vector<std::string> warnings;
};

std::string filesNote(std::size_t finished, std::size_t count) {
    return std::to_string(finished) + "/" + std::to_string(count) + " files";
}

// One file of the batch: kept, rendered or failed; its line in the report as it ends.
FileOutcome renderOneOfMany(const std::shared_ptr<envhost::PluginLibrary>& library,
                            const EffectSettings& settings, const RenderRequest& request,
                            const ProgressCallback& progress, RunReport& report) {
    FileOutcome outcome;
    ReportLine line(request.input, request.output);
    if (keptByNoClobber(request.output)) {
        outcome.skipped = true;
        line.status = "skipped";
        line.error = request.output + ": exists, and --no-clobber keeps it";
    } else {
        try {
            const RenderSummary summary =
                renderNamingTheFile(library, settings, request, progress);
            outcome.summary = describe(summary);
            outcome.warnings = renderWarnings(request.output, summary);
            line.written(summary.frames, summary.sampleRate);
            line.warnings(outcome.warnings);
        } catch (const CliError& failure) {
            outcome.failure = failure.what();
            outcome.status = failure.status();
            line.status = "failed";
            line.error = outcome.failure;
        }
    }
    report.add(line);
    return outcome;
}

// Renders every request on `jobs` threads (the calling one among them), each taking the next
// file not yet taken; one progress bar counts the frames of all. A report that cannot be written
// stops the batch (every thread finishes its file first) and is thrown.
std::vector<FileOutcome> renderAll(const std::shared_ptr<envhost::PluginLibrary>& library,
                                   const EffectSettings& settings,
                                   const std::vector<RenderRequest>& requests, unsigned jobs,
                                   ProgressBar& bar, RunReport& report) {
    std::atomic<std::int64_t> framesDone{0};
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::vector<FileOutcome> outcomes(requests.size());
    std::mutex reportMutex;
    std::optional<CliError> reportFailure;
    auto work = [&] {
        for (std::size_t i = next++; i < requests.size(); i = next++) {
            std::int64_t counted = 0;
            const auto progress = [&](std::int64_t done, std::int64_t) {
                framesDone += done - counted;
                counted = done;
                bar.update(framesDone.load(), filesNote(finished.load(), requests.size()));
            };
            try {
                outcomes[i] = renderOneOfMany(library, settings, requests[i], progress, report);
            } catch (const CliError& failure) {
                std::lock_guard<std::mutex> lock(reportMutex);
                reportFailure.emplace(failure);
                next = requests.size();
            }
            ++finished;
        }
    };
    std::vector<std::thread> workers;
    for (unsigned j = 1; j < jobs; ++j) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (reportFailure) {
        throw *reportFailure;
    }
    return outcomes;
}

// The outcome in input order, and the batch's status: as its worst file would end alone, a usage
// error (2) over a failure (1). Outputs that --no-clobber kept are no failures.
int reportBatch(const std::vector<RenderRequest>& requests,
                const std::vector<FileOutcome>& outcomes, bool quiet) {
    std::size_t failed = 0;
    std::size_t skipped = 0;
    int status = kExitOk;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const FileOutcome& outcome = outcomes[i];
        if (outcome.skipped) {
            ++skipped;
            if (!quiet) {
                std::fprintf(stderr, "kept %s (it exists; --no-clobber)\n",
                             escapedText(requests[i].output).c_str());
            }
            continue;
        }
        if (!outcome.failure.empty()) {
            ++failed;
            status = std::max(status, outcome.status);
            std::fprintf(stderr, "envfilter: error: %s\n", escapedText(outcome.failure).c_str());
            continue;
        }
        for (const std::string& warning : outcome.warnings) {
            std::fprintf(stderr, "envfilter: warning: %s\n", escapedText(warning).c_str());
        }
        if (!quiet) {
            std::fprintf(stderr, "wrote %s (%s)\n", escapedText(requests[i].output).c_str(),
                         outcome.summary.c_str());
        }
    }
    const std::string kept =
        skipped > 0 ? ", " + std::to_string(skipped) + " skipped (kept by --no-clobber)" : "";
    if (failed > 0) {
        std::fprintf(stderr, "envfilter: %zu of %zu files failed%s\n", failed, requests.size(),
                     kept.c_str());
        return status;
    }
    if (skipped > 0 && !quiet) {
        std::fprintf(stderr, "envfilter: %zu of %zu files written%s\n",
                     requests.size() - skipped, requests.size(), kept.c_str());
    }
    return kExitOk;
}

}  // namespace

int renderBatch(const RenderOptions& options, const EffectSettings& settings) {
    if (!options.plotPath.empty()) {
        throw usageError("--plot draws one render; give one IN and OUT to draw it");
    }
    const std::vector<RenderRequest> requests = batchRequests(options);
    const auto library = prepareBatch(options, settings, requests);

    // The whole batch's length is for the progress bar alone: not opened ahead where none shows.
    const bool showBar = !options.quiet && ProgressBar::wanted();
    const std::int64_t total = showBar ? batchLength(requests) : -1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned jobs = static_cast<unsigned>(
        std::min<std::size_t>(options.jobs == 0 ? cores : options.jobs, requests.size()));
    RunReport report(options.reportPath);
    auto bar =
        std::make_unique<ProgressBar>("batch", total, showBar);
    const std::vector<FileOutcome> outcomes =
        renderAll(library, settings, requests, jobs, *bar, report);
    bar->update(total, filesNote(requests.size(), requests.size()));
    bar.reset();  // clears its line; the outcome follows in input order
    report.close();
    return reportBatch(requests, outcomes, options.quiet);
}

}  // namespace envcli
