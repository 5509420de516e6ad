// An output file that appears whole or not at all: everything is written to a temporary name
// beside the final one, and a rename at the end puts it in place. A run that fails, is
// interrupted (SIGINT, SIGTERM, SIGHUP) or crashes (a plug-in's SIGSEGV, SIGABRT...) removes its
// temporary file and leaves any earlier file of the final name untouched.
#pragma once

#include <string>

namespace envcli {

class AtomicOutput {
public:
    // Throws CliError when the directory does not exist.
    explicit AtomicOutput(std::string finalPath);
    ~AtomicOutput();  // removes the temporary file unless committed
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const std::string& temporaryPath() const { return temporary_; }
    const std::string& finalPath() const { return final_; }

    // Renames the finished temporary file to the final name. Throws CliError.
    void commit();

private:
    std::string final_;
    std::string temporary_;
    int slot_;
    bool committed_ = false;
};

// Installs the signal handlers that remove unfinished temporary files; call once from main.
void removeTemporaryFilesOnSignals();

}  // namespace envcli
