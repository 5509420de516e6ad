// --report FILE: one JSON object a line for each input of a render, written as each file ends,
// for a job runner or a script to collect (`-`: standard output).
//
//   {"input":"a.wav","output":"out/a.wav","status":"ok","frames":44100,"seconds":1.0,
//    "elapsed":0.02,"error":null}
//
// status is "ok", "skipped" (--no-clobber kept an output that was there, or that another run
// put there first) or "failed"; frames and seconds are the audio's length as written (0 unless
// ok), elapsed the wall-clock seconds the file took, error the message the tool printed for it
// without the input's name in front (for a file written, its warnings; null when none). A name
// that is not UTF-8 shows its stray bytes as U+FFFD and comes again, its bytes escaped, in
// input_bytes or output_bytes. Each line is one write(2): a report cut short by a full disk
// still ends in a whole line. A file stopped by a signal has no line.
#pragma once

#include <chrono>
#include <cstdint>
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
    // The warnings printed for a file that was written, as its error text, one after another,
    // each without the input's name in front.
    void warnings(const std::vector<std::string>& texts) {
        const std::string named = input + ": ";
        for (const std::string& text : texts) {
            error += (error.empty() ? "" : "; ") +
                     (text.rfind(named, 0) == 0 ? text.substr(named.size()) : text);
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

    // One line, written at once, its elapsed time ending now; none once a signal is ending the
    // run. Safe from several threads. Throws CliError when the report cannot be written.
    void add(const ReportLine& line);
    // Closes the report. Throws CliError.
    void close();

private:
    void writeLine(const std::string& text);  // throws CliError

    std::string path_;
    int fd_ = -1;
    std::mutex mutex_;
};

}  // namespace envcli
