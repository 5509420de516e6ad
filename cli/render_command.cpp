// `envfilter render`: one file (IN OUT) or a batch (IN... -o DIR), rendered in parallel with one
// effect instance per file.
#include <sndfile.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "cli/audio_format.h"
#include "cli/commands.h"
#include "cli/effect_session.h"
#include "cli/errors.h"
#include "cli/progress.h"
#include "cli/render.h"
#include "cli/sound_file.h"

namespace envcli {

namespace fs = std::filesystem;

namespace {

bool samePlace(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error)) {
        return true;
    }
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

void refuseOverwritingInput(const std::string& input, const std::string& output, bool force) {
    if (!force && samePlace(input, output)) {
        throw usageError(output + ": is the input itself; give another output name (or --force "
                         "to replace the input)");
    }
}

std::string describe(const RenderSummary& summary) {
    char text[160];
    std::snprintf(text, sizeof text, "%.2f s, %s, %d Hz, %s",
                  static_cast<double>(summary.frames) / summary.sampleRate,
                  summary.channels == 1 ? "mono" : "stereo", summary.sampleRate,
                  describeFormat(summary.format).c_str());
    return text;
}

// The options that say how samples are made and stored, from the command line to a request.
void applyOutputOptions(const RenderOptions& options, RenderRequest& request) {
    request.encoding = options.encoding;
    request.extension = options.extension;
    request.wet = static_cast<float>(options.wet);
    request.quality = options.quality;
}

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

// --quality with --ext of a container that has no lossy codec: refused before a batch starts.
void refuseQualityWithout(const RenderOptions& options, int container) {
    if (options.quality && container != SF_FORMAT_OGG && container != SF_FORMAT_MPEG) {
        throw usageError("--quality is for Vorbis, Opus and MP3 outputs, not ." +
                         options.extension + " files");
    }
}

int renderOne(const RenderOptions& options, const EffectSettings& settings,
              const CommonOptions& common) {
    RenderRequest request;
    request.input = options.files[0];
    request.output = options.files[1];
    applyOutputOptions(options, request);
    request.blockSize = options.blockSize;
    request.plotPath = options.plotPath;
    request.plotLabels.title = "EnvelopeFilter: " + fs::path(request.input).filename().string() +
                               " rendered to " + fs::path(request.output).filename().string();
    refuseOverwritingInput(request.input, request.output, options.force);
    if (!request.plotPath.empty()) {
        refuseOverwritingInput(request.input, request.plotPath, false);
        refuseOverwritingInput(request.output, request.plotPath, false);
    }

    auto library = loadPlugin(resolvedPluginPath(settings));
    request.plotLabels.subtitle = checkSettings(library, settings);

    std::unique_ptr<ProgressBar> bar;
    const bool showBar = !common.quiet && ProgressBar::wanted();
    const RenderSummary summary =
        renderFile(library, settings, request, [&](std::int64_t done, std::int64_t total) {
            if (showBar && !bar) {
                bar = std::make_unique<ProgressBar>(fs::path(request.input).filename().string(),
                                                    total, true);
            }
            if (bar) {
                bar->update(done);
            }
        });
    bar.reset();
    const std::string warning = nonFiniteWarning(request.output, summary);
    if (!warning.empty()) {
        std::fprintf(stderr, "envfilter: warning: %s\n", warning.c_str());
    }
    if (!common.quiet) {
        std::fprintf(stderr, "wrote %s (%s)\n", request.output.c_str(), describe(summary).c_str());
        if (!request.plotPath.empty()) {
            std::fprintf(stderr, "wrote %s\n", request.plotPath.c_str());
        }
    }
    return kExitOk;
}

int renderBatch(const RenderOptions& options, const EffectSettings& settings,
                const CommonOptions& common) {
    if (!options.plotPath.empty()) {
        throw usageError("--plot draws one render; give one IN and OUT to draw it");
    }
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
        refuseOverwritingInput(input, request.output, options.force);
        requests.push_back(request);
    }

    auto library = loadPlugin(resolvedPluginPath(settings));
    checkSettings(library, settings);
    std::error_code error;
    fs::create_directories(options.outputDir, error);
    if (!fs::is_directory(options.outputDir)) {
        throw CliError(options.outputDir + ": cannot make the output folder" +
                       (error ? ": " + error.message() : std::string()));
    }

    // Lengths up front, for one progress bar over the whole batch.
    std::int64_t total = 0;
    for (const RenderRequest& request : requests) {
        try {
            total += SoundReader(request.input).frames();
        } catch (const CliError&) {
            // Reported when its turn comes.
        }
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned jobs = static_cast<unsigned>(
        std::min<std::size_t>(options.jobs == 0 ? cores : options.jobs, requests.size()));

    auto bar = std::make_unique<ProgressBar>("batch", total, !common.quiet && ProgressBar::wanted());
    std::atomic<std::int64_t> framesDone{0};
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::vector<std::string> failures(requests.size());
    std::vector<std::string> summaries(requests.size());
    std::vector<std::string> warnings(requests.size());

    auto work = [&] {
        for (std::size_t i = next++; i < requests.size(); i = next++) {
            std::int64_t counted = 0;
            try {
                const RenderSummary summary = renderFile(
                    library, settings, requests[i], [&](std::int64_t done, std::int64_t) {
                        framesDone += done - counted;
                        counted = done;
                        bar->update(framesDone.load(), std::to_string(finished.load()) + "/" +
                                                          std::to_string(requests.size()) +
                                                          " files");
                    });
                summaries[i] = describe(summary);
                warnings[i] = nonFiniteWarning(requests[i].output, summary);
            } catch (const CliError& failure) {
                failures[i] = failure.what();
            } catch (const std::exception& failure) {
                failures[i] = requests[i].input + ": " + failure.what();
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
    bar->update(total, std::to_string(requests.size()) + "/" + std::to_string(requests.size()) +
                          " files");

    std::size_t failed = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!failures[i].empty()) {
            ++failed;
        }
    }
    bar.reset();  // clears its line; the report follows in input order
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!failures[i].empty()) {
            std::fprintf(stderr, "envfilter: error: %s\n", failures[i].c_str());
            continue;
        }
        if (!warnings[i].empty()) {
            std::fprintf(stderr, "envfilter: warning: %s\n", warnings[i].c_str());
        }
        if (!common.quiet) {
            std::fprintf(stderr, "wrote %s (%s)\n", requests[i].output.c_str(),
                         summaries[i].c_str());
        }
    }
    if (failed > 0) {
        std::fprintf(stderr, "envfilter: %zu of %zu files failed\n", failed, requests.size());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

int runRender(const RenderOptions& options, const EffectSettings& settings,
              const CommonOptions& common) {
    if (!options.encoding.empty()) {
        encodingForName(options.encoding);
    }
    if (!options.extension.empty()) {
        refuseQualityWithout(options, containerForExtension(options.extension));
    } else if (options.outputDir.empty() && options.files.size() == 2) {
        containerForPath(options.files[1]);  // an unknown extension fails before any work
    }
    if (!options.outputDir.empty()) {
        if (options.files.empty()) {
            throw usageError("render -o DIR needs at least one input file");
        }
        return renderBatch(options, settings, common);
    }
    if (options.files.size() != 2) {
        throw usageError("render takes IN OUT, or several inputs with -o DIR (got " +
                         std::to_string(options.files.size()) + " files)");
    }
    return renderOne(options, settings, common);
}

}  // namespace envcli
