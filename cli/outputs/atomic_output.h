// Where an output file goes, and how it gets there.
//
// A regular file (new, or one that exists) appears whole or not at all: everything is written to
// an unnamed file in the same folder (O_TMPFILE), or where the file system has none to a short
// random name there, and a link or rename at the end puts it in place, with the mode (and, where
// the user may, the owner) of the file it replaces. A symbolic link is followed:
// its target is what gets replaced, and the link stays. Anything else (standard output as `-`, a
// character device, a FIFO, a socket) is written through directly, as it streams; such outputs
// cannot be sought back in, so containers that need that are refused there (see
// `refuseUnstreamable`).
//
// A run that fails, or is ended by any signal the tool can catch (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT..., or a plug-in's SIGSEGV or SIGABRT), removes its temporary files and leaves any
// earlier file of the final name untouched. A signal the caller set to be ignored (nohup) stays
// ignored. A SIGKILL leaves nothing of an unnamed file; a named one stays, and since every
// temporary file is held with a read lock (fcntl's F_OFD_SETLK) for its writer's life, a later
// run can tell such left-overs from files being written (removeLeftoverTemporaries).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/base/errors.h"

namespace envcli {

// An output that --no-clobber kept: it was there, or another run put it there first.
class KeptByNoClobber : public CliError {
public:
    using CliError::CliError;
};

// What the user allowed for files that exist: --force replaces a file the user could not write
// (where the system lets the tool), --no-clobber never replaces anything, not even a file that
// appears at the name while the run goes on (the last step refuses it).
struct ReplacePolicy {
    bool force = false;
    bool noClobber = false;
};

// For every output of the run from here on.
void setReplacePolicy(const ReplacePolicy& policy);

// Whether a signal is ending the process: what fails from here on failed because of it.
bool endingOnSignal();

// Removes the temporary files of this tool's own kind in `folder` that no live process holds
// (left by a run that was killed); gives how many.
std::size_t removeLeftoverTemporaries(const std::string& folder);

// Whether `path` names standard output (or, for an input, standard input).
bool isStandardStream(const std::string& path);

// Whether --no-clobber keeps a file at `path` (its links followed): a batch skips such outputs.
bool keptByNoClobber(const std::string& path);

// Checks that `path` can be written under the policy without writing anything: the folder
// exists, the path is no folder, an existing file may be replaced. Throws CliError.
void checkOutputPath(const std::string& path);

class AtomicOutput {
public:
    // Checks as checkOutputPath does. Throws CliError.
    explicit AtomicOutput(std::string finalPath);
    ~AtomicOutput();  // removes the temporary file unless committed
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // The name to open and write: the temporary file (by its descriptor's name), or for a direct
    // output the path itself.
    const std::string& writePath() const { return write_; }
    const std::string& finalPath() const { return final_; }
    // Written through as it streams (no rename).
    bool direct() const { return direct_; }
    // Whether the place written can be sought in: false for a pipe, a FIFO, a device.
    bool seekable() const { return seekable_; }

    // Puts the finished file in place (for a direct output, nothing to do). Throws CliError
    // (KeptByNoClobber where --no-clobber finds the name taken).
    void commit();

    // For commitTogether: a second name (a hard link) for the file that commit() will replace,
    // false where the folder takes none; after commit(), the old file (or none) back in place;
    // and the second name let go.
    bool holdPrevious();
    void restorePrevious();
    void dropPrevious();

private:
    std::string final_;      // as the user gave it, for messages
    std::string target_;     // what gets replaced: the final path with its symbolic links followed
    std::string temporary_;  // its name in the folder, until the rename; empty for an unnamed file
    std::string write_;
    int fd_ = -1;  // the temporary file, kept open until the end
    bool direct_ = false;
    bool seekable_ = true;
    bool committed_ = false;
    void* registration_ = nullptr;
    std::string previous_;  // holdPrevious's name for the file replaced
    void* previousRegistration_ = nullptr;
    int previousFd_ = -1;  // holds the file replaced while it has holdPrevious's name

    void nameUnnamed();
};

// Puts every output in place, or none: when one cannot be put in place (its folder went away,
// say), those already put back what they replaced, and the failure is thrown. Throws CliError.
void commitTogether(const std::vector<AtomicOutput*>& outputs);

// Throws CliError when `format` (libsndfile's) cannot be written to a direct output: every
// container that seeks back to fill in its sizes (WAV, AIFF, CAF, FLAC...): see canStream.
void refuseUnstreamable(const AtomicOutput& output, int format);

// Installs the signal handlers that remove unfinished temporary files; call once from main.
void removeTemporaryFilesOnSignals();

}  // namespace envcli
