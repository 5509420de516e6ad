// A progress bar on stderr for long renders, drawn only when stderr is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace envcli {

class ProgressBar {
public:
    // `total`: frames to come (0 if unknown). `enabled` false draws nothing at all.
    ProgressBar(std::string label, std::int64_t total, bool enabled);
    ~ProgressBar();  // clears the line
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Safe to call from several threads; redraws at most a few times a second.
    void update(std::int64_t done, const std::string& note = std::string());

    // Whether a bar would show: stderr is a terminal.
    static bool wanted();

private:
    void draw(std::int64_t done, const std::string& note);

    std::string label_;
    std::int64_t total_;
    bool enabled_;
    bool drawn_ = false;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace envcli
