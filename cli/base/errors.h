// The tool's failures: one line for the user and the exit status that goes with it.
#pragma once

#include <stdexcept>
#include <string>

namespace envcli {

enum ExitStatus : int {
    kExitOk = 0,
    kExitFailure = 1,  // a file, a preset, the plug-in: something the run met
    kExitUsage = 2,    // the command line itself is wrong
};

class CliError : public std::runtime_error {
public:
    explicit CliError(const std::string& message, int status = kExitFailure)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// A fault in what the user asked for, as opposed to what the run met.
inline CliError usageError(const std::string& message) { return CliError(message, kExitUsage); }

}  // namespace envcli
