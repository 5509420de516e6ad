/*
 * Reserves a temporary name next to the final path, then either renames it into place or unlinks
 * it. The constructor creates no file; it checks the folders, picks the name and records it in a
 * slot table that the signal handler also reads. Commit and the destructor give the slot back, and
 * the handler unlinks whatever is still recorded.
 */
#include "cli/atomic_output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "cli/errors.h"

namespace envcli {

namespace fs = std::filesystem;

namespace {

// Unfinished temporary files, kept where a signal handler can reach them without allocating:
// fixed slots of fixed-size names, each claimed and released under a lock the handler never takes.
constexpr int kSlots = 256;
constexpr std::size_t kPathBytes = 4096;
char gPaths[kSlots][kPathBytes];
std::atomic<bool> gInUse[kSlots];
std::mutex gSlotsMutex;

int claimSlot(const std::string& path) {
    // The terminating NUL needs a byte too: a 4095-byte path fits, a 4096-byte one gets -1 and
    // only the destructor cleans it up.
    if (path.size() >= kPathBytes) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!gInUse[slot].load()) {
            std::memcpy(gPaths[slot], path.c_str(), path.size() + 1);
            // Set only after the copy, so the handler never reads a half-written path.
            gInUse[slot].store(true);
            return slot;
        }
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot >= 0) {
        gInUse[slot].store(false);
    }
}

extern "C" void removeAndDie(int signal) {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (gInUse[slot].load()) {
            ::unlink(gPaths[slot]);
        }
    }
    // With the default action restored, the raise ends the process by the original signal instead
    // of running this handler again.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string temporaryNameFor(const fs::path& finalPath) {
    static std::atomic<unsigned> counter{0};
    // The pid separates processes and the counter separates outputs within one: a.wav in process
    // 812 first becomes .a.wav.part-812-0.
    const std::string name = "." + finalPath.filename().string() + ".part-" +
                             std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return (finalPath.parent_path() / name).string();
}

}  // namespace

AtomicOutput::AtomicOutput(std::string finalPath) : final_(std::move(finalPath)) {
    fs::path path(final_);
    fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code error;
    if (!fs::is_directory(directory, error)) {
        throw CliError(final_ + ": the folder " + directory.string() + " does not exist");
    }
    if (fs::is_directory(path, error)) {
        throw CliError(final_ + ": is a folder");
    }
    temporary_ = temporaryNameFor(path);
    slot_ = claimSlot(temporary_);
}

AtomicOutput::~AtomicOutput() {
    if (!committed_) {
        ::unlink(temporary_.c_str());
    }
    releaseSlot(slot_);
}

void AtomicOutput::commit() {
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        throw CliError(final_ + ": cannot put the finished file in place: " +
                       std::strerror(errno));
    }
    committed_ = true;
    // Released after the rename, since a signal before it must still find the name.
    releaseSlot(slot_);
    // Keeps the destructor from freeing a slot that another output may have claimed since.
    slot_ = -1;
}

void removeTemporaryFilesOnSignals() {
    // The fatal ones too: a plug-in that crashes takes the tool down, but not its outputs' names.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        std::signal(signal, removeAndDie);
    }
}

}  // namespace envcli
