// Progress on stderr for long renders, in the form the terminal can show.
#include "cli/commands/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/base/shown_text.h"

namespace envcli {

namespace {

// Shows how far a render has come on stderr, in a form chosen once, at construction. Calls to
// update and finish build their text with line, which depends on its arguments alone, and then
// either print it as a plain line or pass through draw, which redraws in place. One mutex guards
// what was last drawn or printed, so several rendering threads can share a bar.
int terminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    // Without a usable answer from the terminal, COLUMNS decides. atoi gives 0 for text that is no
    // number, which falls through to 80.
    const char* columns = std::getenv("COLUMNS");
    const int fromEnvironment = columns != nullptr ? std::atoi(columns) : 0;
    return fromEnvironment > 0 ? fromEnvironment : 80;
}

// UTF-8 continuation bytes have the form 10xxxxxx: in C3 A9, the second byte matches and the first
// does not.
bool continuesCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// `text` in at most `room` characters, its middle given up first (the ends of a file name say
// the most). Counts bytes, and cuts between UTF-8 characters: a name in UTF-8 may come out a
// little shorter than the room, never wider.
std::string shortened(const std::string& text, std::size_t room) {
    if (text.size() <= room) {
        return text;
    }
    // A room below 4 has no space for dots beside the text. Example: 20 bytes in a room of 11 keep
    // head 4 and tail from 16, so 4 + 3 + 4 = 11.
    const std::size_t dots = room < 4 ? 0 : 3;
    std::size_t head = (room - dots + 1) / 2;
    std::size_t tail = text.size() - (room - dots - head);
    // The head moves back and the tail forward, so stepping off a split character can only shorten
    // the result.
    while (head > 0 && continuesCharacter(text[head])) {
        --head;
    }
    while (tail < text.size() && continuesCharacter(text[tail])) {
        ++tail;
    }
    return text.substr(0, head) + std::string(dots, '.') + text.substr(tail);
}

// Needs a total above 0, which the callers check first. Rounds down, so 999 of 1000 is 99, and a
// count past the total stays at 100.
int percent(std::int64_t done, std::int64_t total) {
    return static_cast<int>(
        std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0) * 100.0);
}

}  // namespace

ProgressBar::ProgressBar(const std::string& label, std::int64_t total, bool enabled)
    : label_(escapedText(label)), total_(total), style_(enabled ? style() : Style::none) {}

ProgressBar::~ProgressBar() {
    if (drawn_ && style_ == Style::redrawn) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

ProgressBar::Style ProgressBar::style() {
    if (::isatty(STDERR_FILENO) != 1) {
        return Style::none;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
        return Style::plain_lines;
    }
    return Style::redrawn;
}

std::string ProgressBar::line(const std::string& label, std::int64_t done, std::int64_t total,
                              const std::string& note, int width) {
    const std::size_t room = static_cast<std::size_t>(std::max(width - 1, 8));
    std::string tail;  // what follows the label
    if (total > 0) {
        char numbers[16];
        std::snprintf(numbers, sizeof numbers, " %3d%%", percent(done, total));
        tail = numbers;
    } else {
        tail = " " + std::to_string(done) + " frames";
    }
    if (!note.empty()) {
        tail += "  " + note;
    }
    // Label, bar and numbers share the room; the bar shrinks first, then the label.
    constexpr std::size_t kWidestBar = 32, kNarrowestBar = 10, kLeastLabel = 12;
    std::string bar;
    if (total > 0) {
        // The 3 is for the bar's space and brackets. At width 30 the room is 29: a label of 8 and
        // a tail of 5 make fixed 16, leaving 13 cells, of which 50 * 13 / 100 = 6 are filled at
        // 50%.
        const std::size_t fixed = std::min(label.size(), kLeastLabel) + tail.size() + 3;
        if (room >= fixed + kNarrowestBar) {
            const std::size_t cells = std::min(kWidestBar, room - fixed);
            const auto filled = static_cast<std::size_t>(percent(done, total)) * cells / 100;
            bar = " [" + std::string(filled, '#') + std::string(cells - filled, '-') + "]";
        }
    }
    const std::size_t taken = bar.size() + tail.size();
    // The comparison keeps the unsigned subtraction from wrapping. The outer shortening below
    // matters when a long note alone overfills the room.
    const std::size_t labelRoom = room > taken ? room - taken : 0;
    return shortened(shortened(label, labelRoom) + bar + tail, room);
}

void ProgressBar::update(std::int64_t done, const std::string& note) {
    if (style_ == Style::none) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (style_ == Style::plain_lines) {
        // A line at each tenth of the way; nothing while the length is unknown.
        if (total_ > 0) {
            // lastTenth_ starts at -1, so the first call prints even at 0%. A jump from 5% to 37%
            // prints one line, and a late call with a lower count prints nothing. The huge width
            // keeps plain lines uncut.
            const int tenth = percent(done, total_) / 10;
            if (tenth > lastTenth_) {
                lastTenth_ = tenth;
                lastPlain_ = line(label_, done, total_, note, 1 << 20);
                std::fprintf(stderr, "%s\n", lastPlain_.c_str());
                std::fflush(stderr);
            }
        }
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first draw and one that reaches a known total skip the 100 ms limit, so the end state is
    // not lost to it.
    if (drawn_ && (total_ <= 0 || done < total_) && now - last_ < std::chrono::milliseconds(100)) {
        return;
    }
    last_ = now;
    draw(done, note);
}

void ProgressBar::finish(std::int64_t done, const std::string& note) {
    // Delegated before the lock is taken, because update locks the same non-recursive mutex.
    if (style_ != Style::plain_lines || total_ <= 0) {
        update(done, note);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string last = line(label_, done, total_, note, 1 << 20);
    if (last != lastPlain_) {
        lastPlain_ = last;
        std::fprintf(stderr, "%s\n", last.c_str());
        std::fflush(stderr);
    }
}

void ProgressBar::print(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing drawn_ lets the next update redraw at once, and keeps the destructor from erasing a
    // line that no longer holds the bar.
    if (style_ == Style::redrawn && drawn_) {
        std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// The caller must hold mutex_. The width is asked for on each draw, so a resized terminal is
// followed.
void ProgressBar::draw(std::int64_t done, const std::string& note) {
    std::fprintf(stderr, "\r\033[K%s", line(label_, done, total_, note, terminalWidth()).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace envcli
