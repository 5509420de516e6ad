// Progress on stderr for long renders, in the form the terminal can show: on a terminal that
// understands cursor control, one line redrawn in place and fitted to the terminal's width; on a
// dumb terminal (TERM=dumb or unset), a plain line at every tenth of the way; when stderr is no
// terminal (a log, a pipe), nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace envcli {

class ProgressBar {
public:
    enum class Style { none, plain_lines, redrawn };

    // `total`: frames to come (0 or less if unknown: then it counts the frames done). `enabled`
    // false draws nothing at all. The label's control characters are shown escaped.
    ProgressBar(const std::string& label, std::int64_t total, bool enabled);
    ~ProgressBar();  // clears the line
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Safe to call from several threads; redraws at most a few times a second.
    void update(std::int64_t done, const std::string& note = std::string());
    // The last state: as plain lines, its line unless the last one printed said the same.
    void finish(std::int64_t done, const std::string& note);
    // `text` (whole lines) on stderr, above the progress line, which is drawn again next time.
    void print(const std::string& text);

    // What stderr can show.
    static Style style();
    // Whether anything would show.
    static bool wanted() { return style() != Style::none; }

    // The line drawn for `done` of `total` in `width` columns (no wider than width - 1, so
    // that the cursor never wraps).
    static std::string line(const std::string& label, std::int64_t done, std::int64_t total,
                            const std::string& note, int width);

private:
    void draw(std::int64_t done, const std::string& note);

    std::string label_;
    std::int64_t total_;
    Style style_;
    bool drawn_ = false;
    int lastTenth_ = -1;
    std::string lastPlain_;  // the last plain line printed
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace envcli
