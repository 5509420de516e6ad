/*
 * Draws a single progress line on stderr and redraws it in place. update() holds the lock and
 * limits the rate, then calls draw(), which does neither; the destructor erases only what was
 * drawn.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace envcli {

// A total of zero or less turns the bar off, which also keeps draw() from dividing by zero.
ProgressBar::ProgressBar(std::string label, std::int64_t total, bool enabled)
    : label_(std::move(label)), total_(total), enabled_(enabled && total > 0) {}

ProgressBar::~ProgressBar() {
    if (drawn_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

bool ProgressBar::wanted() { return ::isatty(STDERR_FILENO) == 1; }

void ProgressBar::update(std::int64_t done, const std::string& note) {
    if (!enabled_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // The first draw and one at or past the total skip the 100 ms limit, so the bar can end on
    // 100%.
    if (drawn_ && done < total_ && now - last_ < std::chrono::milliseconds(100)) {
        return;
    }
    last_ = now;
    draw(done, note);
}

void ProgressBar::draw(std::int64_t done, const std::string& note) {
    constexpr int kWidth = 32;
    const double fraction =
        std::clamp(static_cast<double>(done) / static_cast<double>(total_), 0.0, 1.0);
    // Truncated: 50 of 200 frames fills 8 of 32 cells.
    const int filled = static_cast<int>(fraction * kWidth);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) {
        bar[i] = i < filled ? '#' : '-';
    }
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r\033[K%s [%s] %3d%%%s%s", label_.c_str(), bar,
                 static_cast<int>(fraction * 100.0), note.empty() ? "" : "  ", note.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace envcli
