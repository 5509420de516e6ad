// `envfilter render`: one file (IN OUT) or a batch (IN... -o DIR), rendered in parallel with one
// effect instance per file.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "cli/atomic_output.h"
#include "cli/audio_format.h"
#include "cli/commands.h"
#include "cli/effect_session.h"
#include "cli/errors.h"
#include "cli/file_identity.h"
#include "cli/progress.h"
#include "cli/render.h"
#include "cli/sound_file.h"

namespace envcli {

namespace fs = std::filesystem;

namespace {

// One path the run reads or writes, as the user gave it and under the name of its option.
struct NamedPath {
    std::string path;
    std::string role;  // "OUT", "--plot"..., or "the input" for what is read
    bool output;
};

// Every path the run writes must differ from every path it reads and from every other it
// writes, compared as files (a link or another spelling of the same file is the same), before
// anything is read or written. OUT may replace its own IN with --force; nothing else may.
void refuseSharedPaths(const std::vector<std::pair<std::string, std::string>>& inOut,
                       const std::vector<NamedPath>& others, bool force) {
    using Key = std::tuple<dev_t, ino_t, std::string>;
    auto keyOf = [](const std::string& path, bool output) {
        const FileIdentity identity = identityOf(path, output);
        return Key{identity.device, identity.inode, identity.name};
    };
    std::map<Key, NamedPath> seen;  // the first path of each file: inputs, then outputs
    for (const auto& [in, out] : inOut) {
        seen.emplace(keyOf(in, false), NamedPath{in, "the input", false});
    }
    for (const NamedPath& other : others) {
        if (!other.output) {
            seen.emplace(keyOf(other.path, false), other);
        }
    }
    auto claim = [&](const NamedPath& output, const std::string* ownInput) {
        const Key key = keyOf(output.path, true);
        const auto [at, fresh] = seen.emplace(key, output);
        if (fresh) {
            return;
        }
        const NamedPath& earlier = at->second;
        const bool replacesOwnInput = ownInput != nullptr && keyOf(*ownInput, false) == key;
        if (replacesOwnInput && force) {
            return;
        }
        const std::string what =
            output.role == "OUT" ? output.path : output.path + " (" + output.role + ")";
        if (replacesOwnInput) {
            throw usageError(what + ": is the input itself; give another output name (or "
                                    "--force to replace the input)");
        }
        if (!earlier.output) {
            throw usageError(what + ": is " +
                             (earlier.role == "the input"
                                  ? "the input " + earlier.path
                                  : earlier.path + ", read by " + earlier.role) +
                             "; give it another name");
        }
        throw usageError(what + ": is also " + earlier.role +
                         "; each output needs a name of its own");
    };
    for (const auto& [in, out] : inOut) {
        claim(NamedPath{out, "OUT", true}, &in);
    }
    for (const NamedPath& other : others) {
        if (other.output) {
            claim(other, nullptr);
        }
    }
}

// The settings' files: those read, and those written.
std::vector<NamedPath> settingsPaths(const EffectSettings& settings,
                                     const std::string& plotPath) {
    std::vector<NamedPath> paths;
    const std::pair<const std::string*, const char*> read[] = {
        {&settings.presetPath, "--preset"}, {&settings.bankPath, "--bank"},
        {&settings.pluginPath, "--plugin"}};
    for (const auto& [path, role] : read) {
        if (!path->empty()) {
            paths.push_back({*path, role, false});
        }
    }
    const std::pair<const std::string*, const char*> written[] = {
        {&plotPath, "--plot"},
        {&settings.savePresetPath, "--save-preset"},
        {&settings.saveBankPath, "--save-bank"}};
    for (const auto& [path, role] : written) {
        if (!path->empty()) {
            paths.push_back({*path, role, true});
        }
    }
    return paths;
}

// Every output path checked before the render starts (see checkOutputPath).
void checkOutputs(const std::vector<NamedPath>& paths) {
    for (const NamedPath& named : paths) {
        if (named.output) {
            checkOutputPath(named.path);
        }
    }
}

// A failure's message that names the file it is about: the input, when it names neither.
std::string namingTheFile(const std::string& message, const RenderRequest& request) {
    if (message.rfind(request.input + ":", 0) == 0 || message.rfind(request.output + ":", 0) == 0 ||
        (!request.plotPath.empty() && message.rfind(request.plotPath + ":", 0) == 0)) {
        return message;
    }
    return request.input + ": " + message;
}

RenderSummary renderNamingTheFile(const std::shared_ptr<envhost::PluginLibrary>& library,
                                  const EffectSettings& settings, const RenderRequest& request,
                                  const ProgressCallback& progress) {
    try {
        return renderFile(library, settings, request, progress);
    } catch (const CliError& failure) {
        throw CliError(namingTheFile(failure.what(), request), failure.status());
    } catch (const std::exception& failure) {
        throw CliError(namingTheFile(failure.what(), request));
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

int renderOne(const RenderOptions& options, const EffectSettings& settings,
              const CommonOptions& common) {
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
    const std::vector<NamedPath> others = settingsPaths(settings, request.plotPath);
    refuseSharedPaths({{request.input, request.output}}, others, options.force);
    checkOutputPath(request.output);
    checkOutputs(others);

    auto library = loadPlugin(resolvedPluginPath(settings));
    request.plotLabels.subtitle = checkSettings(library, settings);

    std::unique_ptr<ProgressBar> bar;
    const bool showBar = !common.quiet && ProgressBar::wanted();
    const RenderSummary summary = renderNamingTheFile(
        library, settings, request, [&](std::int64_t done, std::int64_t total) {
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
    std::vector<std::pair<std::string, std::string>> inOut;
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

    const std::int64_t total = batchLength(requests);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned jobs = static_cast<unsigned>(
        std::min<std::size_t>(options.jobs == 0 ? cores : options.jobs, requests.size()));

    auto bar =
        std::make_unique<ProgressBar>("batch", total, !common.quiet && ProgressBar::wanted());
    std::atomic<std::int64_t> framesDone{0};
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::vector<std::string> failures(requests.size());
    std::vector<int> statuses(requests.size(), kExitOk);
    std::vector<std::string> summaries(requests.size());
    std::vector<std::string> warnings(requests.size());

    auto work = [&] {
        for (std::size_t i = next++; i < requests.size(); i = next++) {
            std::int64_t counted = 0;
            try {
                const RenderSummary summary = renderNamingTheFile(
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
                statuses[i] = failure.status();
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

    // A batch ends as its worst file would alone: a usage error (2) over a failure (1).
    std::size_t failed = 0;
    int status = kExitOk;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!failures[i].empty()) {
            ++failed;
            status = std::max(status, statuses[i]);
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
        return status;
    }
    return kExitOk;
}

}  // namespace

int runRender(const RenderOptions& options, const EffectSettings& settings,
              const CommonOptions& common) {
    setReplacePolicy({options.force, options.noClobber});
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
