#include "cli/commands/render_batch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/audio/audio_format.h"
#include "cli/audio/sound_file.h"
#include "cli/base/errors.h"
#include "cli/commands/output_options.h"
#include "cli/commands/progress.h"
#include "cli/commands/render_options.h"
#include "cli/commands/render_paths.h"
#include "cli/commands/render_report.h"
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
    const std::vector<NamedPath> others = settingsPaths(settings, std::string());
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

// How one file of the batch went: a failure (and its status), or what was written and any
// warning.
struct FileOutcome {
    std::string failure;
    int status = kExitOk;
    std::string summary;
    std::vector<std::string> warnings;
};

std::string filesNote(std::size_t finished, std::size_t count) {
    return std::to_string(finished) + "/" + std::to_string(count) + " files";
}

// Renders every request on `jobs` threads (the calling one among them), each taking the next
// file not yet taken; one progress bar counts the frames of all.
std::vector<FileOutcome> renderAll(const std::shared_ptr<envhost::PluginLibrary>& library,
                                   const EffectSettings& settings,
                                   const std::vector<RenderRequest>& requests, unsigned jobs,
                                   ProgressBar& bar) {
    std::atomic<std::int64_t> framesDone{0};
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::vector<FileOutcome> outcomes(requests.size());
    auto work = [&] {
        for (std::size_t i = next++; i < requests.size(); i = next++) {
            std::int64_t counted = 0;
            try {
                const RenderSummary summary = renderNamingTheFile(
                    library, settings, requests[i], [&](std::int64_t done, std::int64_t) {
                        framesDone += done - counted;
                        counted = done;
                        bar.update(framesDone.load(),
                                   filesNote(finished.load(), requests.size()));
                    });
                outcomes[i].summary = describe(summary);
                outcomes[i].warnings = renderWarnings(requests[i].output, summary);
            } catch (const CliError& failure) {
                outcomes[i].failure = failure.what();
                outcomes[i].status = failure.status();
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
    return outcomes;
}

// The report in input order, and the batch's status: as its worst file would end alone, a usage
// error (2) over a failure (1).
int reportBatch(const std::vector<RenderRequest>& requests,
                const std::vector<FileOutcome>& outcomes, bool quiet) {
    std::size_t failed = 0;
    int status = kExitOk;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const FileOutcome& outcome = outcomes[i];
        if (!outcome.failure.empty()) {
            ++failed;
            status = std::max(status, outcome.status);
            std::fprintf(stderr, "envfilter: error: %s\n", outcome.failure.c_str());
            continue;
        }
        for (const std::string& warning : outcome.warnings) {
            std::fprintf(stderr, "envfilter: warning: %s\n", warning.c_str());
        }
        if (!quiet) {
            std::fprintf(stderr, "wrote %s (%s)\n", requests[i].output.c_str(),
                         outcome.summary.c_str());
        }
    }
    if (failed > 0) {
        std::fprintf(stderr, "envfilter: %zu of %zu files failed\n", failed, requests.size());
        return status;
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

    const std::int64_t total = batchLength(requests);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned jobs = static_cast<unsigned>(
        std::min<std::size_t>(options.jobs == 0 ? cores : options.jobs, requests.size()));
    auto bar =
        std::make_unique<ProgressBar>("batch", total, !options.quiet && ProgressBar::wanted());
    const std::vector<FileOutcome> outcomes = renderAll(library, settings, requests, jobs, *bar);
    bar->update(total, filesNote(requests.size(), requests.size()));
    bar.reset();  // clears its line; the report follows in input order
    return reportBatch(requests, outcomes, options.quiet);
}

}  // namespace envcli
