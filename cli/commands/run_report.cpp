// --report FILE: one JSON object a line for each input of a render.
#include "cli/commands/run_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

#include "cli/base/errors.h"
#include "cli/base/shown_text.h"
#include "cli/outputs/atomic_output.h"

namespace envcli {

namespace {

bool toStandardOutput(const std::string& path) { return path == "-"; }

// The message without the input's name in front: the line names its input already.
std::string withoutInputName(const std::string& error, const std::string& input) {
    const std::string named = input + ": ";
    return error.rfind(named, 0) == 0 ? error.substr(named.size()) : error;
}

}  // namespace

RunReport::RunReport(const std::string& path) : path_(path) {
    if (path.empty()) {
        return;
    }
    fd_ = toStandardOutput(path)
              ? STDOUT_FILENO
              : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        throw CliError(path + ": cannot write the report: " + std::strerror(errno));
    }
}

RunReport::~RunReport() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) {
        ::close(fd_);
    }
}

void RunReport::add(const ReportLine& line) {
    if (fd_ < 0 || endingOnSignal()) {
        return;  // a file stopped by a signal did not fail: it has no line
    }
    using Json = nlohmann::ordered_json;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - line.started).count();
    Json entry = {{"input", line.input},   {"output", line.output},   {"status", line.status},
                  {"frames", line.frames}, {"seconds", line.seconds}, {"elapsed", elapsed}};
    entry["error"] = line.error.empty() ? Json() : Json(withoutInputName(line.error, line.input));
    // A name that is not UTF-8 cannot stand in JSON as it is: its stray bytes become U+FFFD,
    // and the name's bytes follow, escaped.
    if (!isUtf8(line.input)) {
        entry["input_bytes"] = byteEscapedText(line.input);
    }
    if (!isUtf8(line.output)) {
        entry["output_bytes"] = byteEscapedText(line.output);
    }
    const std::string text = entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    writeLine(text);
}

// The whole line in one write; where the system takes only part of it (a full disk), the rest
// is tried, and if that fails the part written is cut off again, so that the report ends in a
// whole line.
void RunReport::writeLine(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        const int error = wrote < 0 ? errno : ENOSPC;
        struct stat status {};
        if (done > 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
            const off_t end = ::lseek(fd_, 0, SEEK_CUR);
            const off_t start = end - static_cast<off_t>(done);
            if (end >= 0 && ::ftruncate(fd_, start) == 0) {
                ::lseek(fd_, start, SEEK_SET);
            }
        }
        throw CliError(path_ + ": cannot write the report: " + std::strerror(error));
    }
}

void RunReport::close() {
    if (fd_ < 0) {
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (fd != STDOUT_FILENO && ::close(fd) != 0) {
        throw CliError(path_ + ": cannot write the report: " + std::strerror(errno));
    }
}

}  // namespace envcli
