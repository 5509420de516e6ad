// `envfilter render IN... -o DIR`: every input rendered into DIR, a few files at a time.
#include "cli/commands/render_batch.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/audio/audio_format.h"
#include "cli/audio/sound_file.h"
#include "cli/base/errors.h"
#include "cli/base/shown_text.h"
#include "cli/commands/file_list.h"
#include "cli/commands/output_options.h"
#include "cli/commands/progress.h"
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

// The inputs of a batch: those on the command line, then those of its --files-from list, read
// as they are needed; read again from the first by a rewind. A listed `-` is the file named `-`
// (./-): only the command line names standard input.
class BatchNames {
public:
    explicit BatchNames(const RenderOptions& options)
        : files_(options.files),
          list_(options.filesFrom.empty()
                    ? nullptr
                    : std::make_unique<FileList>(options.filesFrom, options.nulSeparated)) {}
    BatchNames(const BatchNames& other)
        : files_(other.files_),
          list_(other.list_ ? std::make_unique<FileList>(other.list_->reader()) : nullptr) {}

    // The next name, false at the end. Throws CliError when the list cannot be read.
    bool next(std::string& name) {
        if (given_ < files_.size()) {
            name = files_[given_++];
            return true;
        }
        if (!list_ || !list_->next(name)) {
            return false;
        }
        if (isStandardStream(name)) {
            name = "./-";
        }
        return true;
    }
    void rewind() {
        given_ = 0;
        if (list_) {
            list_->rewind();
        }
    }

private:
    const std::vector<std::string>& files_;
    std::unique_ptr<FileList> list_;
    std::size_t given_ = 0;
};

// Every name of `names`, from the first, to `each`.
void forEachName(BatchNames& names, const std::function<void(const std::string&)>& each) {
    names.rewind();
    for (std::string name; names.next(name);) {
        each(name);
    }
}

// A batch's output for `input`: its file name in the folder, with --ext's extension if given
// (song.wav becomes DIR/song.flac).
std::string batchOutputName(const RenderOptions& options, const std::string& input) {
    if (input == "-") {
        throw usageError(
            "-: standard input has no name to write under in a batch; render it "
            "alone (render - OUT)");
    }
    fs::path name = fs::path(input).filename();
    if (!options.extension.empty()) {
        const std::string& ext = options.extension;
        name.replace_extension(ext[0] == '.' ? ext : "." + ext);
    }
    return (fs::path(options.outputDir) / name).string();
}

RenderRequest batchRequest(const RenderOptions& options, const std::string& input) {
    RenderRequest request;
    request.input = input;
    request.output = batchOutputName(options, input);
    applyOutputOptions(options, request);
    request.blockSize = options.blockSize;
    return request;
}

// A file's identity, in 64 bits: the checks below hold one such number per name, and a match
// is confirmed by the names themselves.
std::uint64_t hashOf(const FileIdentity& identity) {
    const std::uint64_t parts[] = {static_cast<std::uint64_t>(identity.device),
                                   static_cast<std::uint64_t>(identity.inode),
                                   std::hash<std::string>()(identity.name)};
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint64_t part : parts) {
        hash = (hash ^ part) * 1099511628211ull;
        hash ^= hash >> 29;
    }
    return hash;
}

bool holds(const std::vector<std::uint64_t>& sorted, std::uint64_t hash) {
    return std::binary_search(sorted.begin(), sorted.end(), hash);
}

// The paths of a batch, checked before any file is read or written, as a render of one file
// checks them, with a number a name: two inputs of one file name are refused, and every output
// must differ from every input and from the settings' files, --report's and the list.
// Gives the number of inputs.
std::size_t checkBatchPaths(const RenderOptions& options, BatchNames& names,
                            const std::vector<NamedPath>& others) {
    refuseSharedPaths({}, others, options.force);
    std::vector<std::uint64_t> outputNames, inputs;
    std::size_t count = 0;
    forEachName(names, [&](const std::string& input) {
        const std::string output = batchOutputName(options, input);
        outputNames.push_back(std::hash<std::string>()(fs::path(output).filename().string()));
        inputs.push_back(hashOf(identityOf(input, false)));
        ++count;
    });
    std::sort(outputNames.begin(), outputNames.end());
    std::sort(inputs.begin(), inputs.end());
    std::vector<std::uint64_t> shared;
    for (std::size_t i = 1; i < outputNames.size(); ++i) {
        if (outputNames[i] == outputNames[i - 1]) {
            shared.push_back(outputNames[i]);
        }
    }
    outputNames = std::vector<std::uint64_t>();
    if (!shared.empty()) {
        std::vector<std::string> seen;  // the few names whose number is shared
        BatchNames again(names);
        forEachName(again, [&](const std::string& input) {
            const std::string output = batchOutputName(options, input);
            const std::string name = fs::path(output).filename().string();
            if (!holds(shared, std::hash<std::string>()(name))) {
                return;
            }
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
                throw usageError(input + ": another input has the same name, and both would be " +
                                 output);
            }
            seen.push_back(name);
        });
    }
    std::vector<std::uint64_t> settingsFiles;  // the others' numbers
    for (const NamedPath& other : others) {
        settingsFiles.push_back(hashOf(identityOf(other.path, other.output)));
    }
    forEachName(names, [&](const std::string& input) {
        const std::string output = batchOutputName(options, input);
        const FileIdentity read = identityOf(input, false);
        const FileIdentity written = identityOf(output, true);
        const auto isSettingsFile = [&](const FileIdentity& identity) {
            return std::find(settingsFiles.begin(), settingsFiles.end(), hashOf(identity)) !=
                   settingsFiles.end();
        };
        if (read == written || isSettingsFile(read) || isSettingsFile(written)) {
            refuseSharedPaths({{input, output}}, others, options.force);  // says which
        }
        if (!holds(inputs, hashOf(written)) || read == written) {
            return;  // its own input: refused above unless --force
        }
        BatchNames again(names);
        forEachName(again, [&](const std::string& other) {
            if (identityOf(other, false) == written) {
                throw usageError(output + ": is the input " + other + "; give it another name");
            }
        });
    });
    return count;
}

// Before any file: the settings on an instance of their own, the output folder, and what runs
// that were killed left in it.
std::shared_ptr<envhost::PluginLibrary> prepareBatch(const RenderOptions& options,
                                                     const EffectSettings& settings) {
    auto library = loadPlugin(resolvedPluginPath(settings));
    checkSettings(library, settings);
    std::error_code error;
    fs::create_directories(options.outputDir, error);
    if (!fs::is_directory(options.outputDir)) {
        throw CliError(options.outputDir + ": cannot make the output folder" +
                       (error ? ": " + error.message() : std::string()));
    }
    removeLeftoversIn(options.outputDir);
    return library;
}

// The frames of the whole batch, for one progress bar over it; -1 when some input does not say
// (a pipe, or compressed audio of unknown length). Pipes are not opened here: what they hold can
// be read only once.
std::int64_t batchLength(BatchNames& names) {
    std::int64_t total = 0;
    names.rewind();
    for (std::string input; names.next(input);) {
        std::error_code error;
        if (!fs::is_regular_file(input, error)) {
            if (fs::exists(input, error)) {
                return -1;
            }
            continue;  // reported when its turn comes
        }
        try {
            const std::int64_t frames = SoundReader(input).frames();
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

// Descriptors a file in flight may hold at once (input, the output's file and its writer's, a
// second reader of a mended header, the file an output replaces), and those the run keeps
// besides (the plug-in, the streams, the report, the list).
constexpr unsigned kFilesPerJob = 6;
constexpr unsigned kFilesBesides = 16;

unsigned openDescriptors() {
    unsigned open = 0;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        while (::readdir(listing) != nullptr) {
            ++open;
        }
        ::closedir(listing);
    }
    return open;
}

// As many jobs as asked for, or as the limit on open files allows, which is said.
unsigned jobsWithinTheFileLimit(unsigned jobs) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return jobs;
    }
    const rlim_t spare = files.rlim_cur > openDescriptors() + kFilesBesides
                             ? files.rlim_cur - openDescriptors() - kFilesBesides
                             : 0;
    const auto allowed = static_cast<unsigned>(std::max<rlim_t>(1, spare / kFilesPerJob));
    if (allowed >= jobs) {
        return jobs;
    }
    std::fprintf(stderr,
                 "envfilter: warning: %u files at a time would need about %u open files, and "
                 "the limit is %llu (ulimit -n): rendering %u at a time\n",
                 jobs, jobs * kFilesPerJob + kFilesBesides,
                 static_cast<unsigned long long>(files.rlim_cur), allowed);
    return allowed;
}

// How the files of the batch went, counted as each ends.
struct BatchTally {
    std::atomic<std::size_t> finished{0};
    std::atomic<std::size_t> failed{0};
    std::atomic<std::size_t> skipped{0};
    std::atomic<int> status{kExitOk};
};

std::string filesNote(std::size_t finished, std::size_t count) {
    return std::to_string(finished) + "/" + std::to_string(count) + " files";
}

// One file of the batch: kept, rendered or failed; its line in the report and its lines on
// stderr as it ends. An output that another run put in place first is kept, as one that was
// there.
void renderOneOfMany(const std::shared_ptr<envhost::PluginLibrary>& library,
                     const EffectSettings& settings, const RenderRequest& request, bool quiet,
                     const ProgressCallback& progress, ProgressBar& bar, RunReport& report,
                     BatchTally& tally) {
    ReportLine line(request.input, request.output);
    std::string said;  // on stderr
    const auto kept = [&](const std::string& why, const char* shown) {
        line.status = "skipped";
        line.error = why;
        ++tally.skipped;
        if (!quiet) {
            said = "kept " + escapedText(request.output) + " (" + shown + "; --no-clobber)\n";
        }
    };
    try {
        if (keptByNoClobber(request.output)) {
            kept(request.output + ": exists, and --no-clobber keeps it", "it exists");
        } else {
            const RenderSummary summary = renderNamingTheFile(library, settings, request, progress);
            const std::vector<std::string> warnings = renderWarnings(request.output, summary);
            line.written(summary.frames, summary.sampleRate);
            line.warnings(warnings);
            for (const std::string& warning : warnings) {
                said += "envfilter: warning: " + escapedText(warning) + "\n";
            }
            if (!quiet) {
                said += "wrote " + escapedText(request.output) + " (" + describe(summary) + ")\n";
            }
        }
    } catch (const KeptByNoClobber& appeared) {
        kept(appeared.what(), "another run wrote it first");
    } catch (const CliError& failure) {
        line.status = "failed";
        line.error = failure.what();
        if (!endingOnSignal()) {
            ++tally.failed;
            int worst = tally.status.load();
            while (worst < failure.status() &&
                   !tally.status.compare_exchange_weak(worst, failure.status())) {
            }
            said = "envfilter: error: " + escapedText(failure.what()) + "\n";
        }
    }
    report.add(line);
    if (!said.empty() && !endingOnSignal()) {
        bar.print(said);
    }
}

// Renders every input on `jobs` threads (the calling one among them), each taking the next name
// not yet taken; one progress bar counts the frames of all. A report or a list that cannot be
// read or written stops the batch (every thread finishes its file first) and is thrown.
void renderAll(const std::shared_ptr<envhost::PluginLibrary>& library, const RenderOptions& options,
               const EffectSettings& settings, BatchNames& names, std::size_t count, unsigned jobs,
               ProgressBar& bar, RunReport& report, BatchTally& tally) {
    std::atomic<std::int64_t> framesDone{0};
    std::mutex namesMutex;
    bool stopped = false;
    std::optional<CliError> stop;
    names.rewind();
    const auto nextName = [&](std::string& input) {
        std::lock_guard<std::mutex> lock(namesMutex);
        try {
            return !stopped && names.next(input);
        } catch (const CliError& failure) {
            stop.emplace(failure);
            stopped = true;
            return false;
        }
    };
    auto work = [&] {
        for (std::string input; nextName(input);) {
            std::int64_t counted = 0;
            const auto progress = [&](std::int64_t done, std::int64_t) {
                framesDone += done - counted;
                counted = done;
                bar.update(framesDone.load(), filesNote(tally.finished.load(), count));
            };
            try {
                renderOneOfMany(library, settings, batchRequest(options, input), options.quiet,
                                progress, bar, report, tally);
            } catch (const CliError& failure) {
                std::lock_guard<std::mutex> lock(namesMutex);
                stop.emplace(failure);
                stopped = true;
            }
            ++tally.finished;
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
    if (stop) {
        throw *stop;
    }
}

// The batch's last line and status: as its worst file would end alone, a usage error (2) over a
// failure (1). Outputs that --no-clobber kept are no failures.
int summarize(const BatchTally& tally, std::size_t count, bool quiet) {
    const std::size_t skipped = tally.skipped.load();
    const std::size_t failed = tally.failed.load();
    const std::string kept =
        skipped > 0 ? ", " + std::to_string(skipped) + " skipped (kept by --no-clobber)" : "";
    if (failed > 0) {
        std::fprintf(stderr, "envfilter: %zu of %zu files failed%s\n", failed, count, kept.c_str());
        return tally.status.load();
    }
    if (skipped > 0 && !quiet) {
        std::fprintf(stderr, "envfilter: %zu of %zu files written%s\n", count - skipped, count,
                     kept.c_str());
    }
    return kExitOk;
}

}  // namespace

int renderBatch(const RenderOptions& options, const EffectSettings& settings) {
    if (!options.plotPath.empty()) {
        throw usageError("--plot draws one render; give one IN and OUT to draw it");
    }
    if (!options.extension.empty()) {
        containerForExtension(options.extension);  // a usage error for an unknown one
    }
    BatchNames names(options);
    std::vector<NamedPath> others = settingsPaths(settings, std::string());
    addReportPath(others, options.reportPath);
    if (!options.filesFrom.empty()) {
        others.push_back({options.filesFrom, "--files-from", false});
    }
    const std::size_t count = checkBatchPaths(options, names, others);
    checkOutputs(others);
    if (count == 0) {  // an empty list: nothing to do, and an empty report says so
        RunReport report(options.reportPath);
        report.close();
        return kExitOk;
    }
    const auto library = prepareBatch(options, settings);

    // The whole batch's length is for the progress bar alone: not opened ahead where none shows.
    const bool showBar = !options.quiet && ProgressBar::wanted();
    const std::int64_t total = showBar ? batchLength(names) : -1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned jobs = jobsWithinTheFileLimit(static_cast<unsigned>(
        std::min<std::size_t>(options.jobs == 0 ? cores : options.jobs, count)));
    RunReport report(options.reportPath);
    BatchTally tally;
    {
        ProgressBar bar("batch", total, showBar);
        renderAll(library, options, settings, names, count, jobs, bar, report, tally);
        bar.finish(total, filesNote(count, count));
    }  // the bar's line cleared
    report.close();
    return summarize(tally, count, options.quiet);
}

}  // namespace envcli
