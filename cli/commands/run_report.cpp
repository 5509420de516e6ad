// --report FILE: one JSON object a line for each input of a render.
#include "cli/commands/run_report.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

#include "cli/base/errors.h"

namespace envcli {

namespace {

bool toStandardOutput(const std::string& path) { return path == "-"; }

}  // namespace

RunReport::RunReport(const std::string& path) : path_(path) {
    if (path.empty()) {
        return;
    }
    file_ = toStandardOutput(path) ? stdout : std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        throw CliError(path + ": cannot write the report: " + std::strerror(errno));
    }
}

RunReport::~RunReport() {
    if (file_ != nullptr && file_ != stdout) {
        std::fclose(file_);
    }
}

void RunReport::add(const ReportLine& line) {
    if (file_ == nullptr) {
        return;
    }
    using Json = nlohmann::ordered_json;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - line.started).count();
    Json entry = {{"input", line.input},     {"output", line.output},   {"status", line.status},
                  {"frames", line.frames},   {"seconds", line.seconds}, {"elapsed", elapsed}};
    entry["error"] = line.error.empty() ? Json() : Json(line.error);
    // A name that is not UTF-8 cannot stand in JSON as it is: its stray bytes become U+FFFD.
    const std::string text =
        entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
        std::fflush(file_) != 0) {
        throw CliError(path_ + ": cannot write the report: " + std::strerror(errno));
    }
}

void RunReport::close() {
    if (file_ == nullptr) {
        return;
    }
    std::FILE* file = file_;
    file_ = nullptr;
    const bool ok = std::fflush(file) == 0 && (file == stdout || std::fclose(file) == 0);
    if (!ok) {
        throw CliError(path_ + ": cannot write the report: " + std::strerror(errno));
    }
}

}  // namespace envcli
