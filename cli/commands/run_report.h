// --report FILE: one JSON object a line for each input of a render, written as each file ends,
// for a job runner or a script to collect (`-`: standard output).
//
//   {"input":"a.wav","output":"out/a.wav","status":"ok","frames":44100,"seconds":1.0,
//    "elapsed":0.02,"error":null}
//
// status is "ok", "skipped" (--no-clobber kept an output that was there) or "failed"; frames and
// seconds are the audio's length as written (0 unless ok), elapsed the wall-clock seconds the
// file took, error the message the tool printed for it (for a file written, its warnings; null
// when none).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace envcli {

// One input's line, begun as its file starts (RunReport::add gives it its elapsed time).
struct ReportLine {
    ReportLine(std::string in, std::string out)
        : input(std::move(in)), output(std::move(out)), started(std::chrono::steady_clock::now()) {}
    // What was written: its length in frames and seconds.
    void written(std::int64_t count, int sampleRate) {
        frames = count;
        seconds = static_cast<double>(count) / sampleRate;
    }
    // The warnings printed for a file that was written, as its error text, one after another.
    void warnings(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            error += (error.empty() ? "" : "; ") + text;
        }
    }

    std::string input;
    std::string output;
    const char* status = "ok";  // "ok", "skipped", "failed"
    std::int64_t frames = 0;
    double seconds = 0.0;
    std::string error;
    std::chrono::steady_clock::time_point started;
};

class RunReport {
public:
    // Opens `path` (empty: no report; `-`: standard output), replacing what was there. Throws
    // CliError.
    explicit RunReport(const std::string& path);
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // One line, written and flushed at once, its elapsed time ending now; safe from several
    // threads. Throws CliError when the report cannot be written.
    void add(const ReportLine& line);
    // Flushes and closes the report. Throws CliError.
    void close();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
};

}  // namespace envcli
