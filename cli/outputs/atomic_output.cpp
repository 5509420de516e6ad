// Where an output file goes, and how it gets there: whole, or not at all.
#include "cli/outputs/atomic_output.h"

#include <sndfile.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "cli/audio/audio_format.h"
#include "cli/base/errors.h"
#include "cli/outputs/file_identity.h"

namespace envcli {

namespace fs = std::filesystem;

namespace {

ReplacePolicy gPolicy;

// Unfinished temporary files, where a signal handler can reach them without allocating or
// locking: a list that only grows (one node per output a run makes), each node's name written
// before the node is published and never changed after.
//
// Other threads go on while a handler runs. So that none of them makes a temporary file after
// the handler has removed them all, the handler first says the process is ending, then waits
// (briefly, and without a lock) for the temporaries being made to be made; none is begun after.
// Writers open a temporary file by its descriptor's name (/proc/self/fd/N), not by its own, so a
// removed name never comes back through them.
struct Temporary {
    char* path;
    std::atomic<bool> live;
    Temporary* next;
};
std::atomic<Temporary*> gTemporaries{nullptr};
std::mutex gTemporariesMutex;
std::atomic<bool> gEnding{false};
std::atomic<int> gBeingMade{0};

// Lists the name and makes the file with `make` (which gives a descriptor, 0 for none, or -1 with
// errno set); gives what `make` gave and the name's list node.
template <typename Make>
int listAndMake(const std::string& path, Temporary** registration, Make make) {
    auto* node = new Temporary{new char[path.size() + 1], {false}, nullptr};
    std::memcpy(node->path, path.c_str(), path.size() + 1);
    *registration = node;
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);  // not ended halfway by a handler of its own
    ++gBeingMade;
    int fd = -1;
    int error = EINTR;
    if (!gEnding.load()) {
        node->live.store(true);
        {
            std::lock_guard<std::mutex> lock(gTemporariesMutex);
            node->next = gTemporaries.load();
            gTemporaries.store(node);
        }
        fd = make();
        error = errno;
        if (fd < 0) {
            node->live.store(false);
        }
    }
    --gBeingMade;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return fd;
}

// Lists and creates the file; gives its descriptor (or -1, errno set) and its list node.
int makeTemporary(const std::string& path, mode_t mode, Temporary** registration) {
    return listAndMake(path, registration, [&] {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    });
}

void releaseTemporary(void* registration) {
    if (registration != nullptr) {
        static_cast<Temporary*>(registration)->live.store(false);
    }
}

extern "C" void removeTemporariesAndDie(int signal) {
    gEnding.store(true);
    const timespec millisecond{0, 1000000};
    for (int waited = 0; waited < 1000 && gBeingMade.load() > 0; ++waited) {
        ::nanosleep(&millisecond, nullptr);
    }
    for (Temporary* node = gTemporaries.load(); node != nullptr; node = node->next) {
        if (node->live.load()) {
            ::unlink(node->path);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A name short enough for any final name the folder can hold: the final name's length plays no
// part in it.
std::string temporaryNameIn(const fs::path& folder) {
    static std::atomic<unsigned> counter{0};
    char name[64];
    std::snprintf(name, sizeof name, ".envfilter-%ld-%u.part", static_cast<long>(::getpid()),
                  counter++);
    return (folder / name).string();
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What is known of an output before anything is written to it.
struct OutputPlace {
    std::string target;  // links followed
    bool direct = false;
    bool seekable = true;
    mode_t mode = 0666;  // of the file it replaces, or for a new one
};

OutputPlace inspect(const std::string& path) {
    OutputPlace place;
    if (isStandardStream(path)) {
        struct stat status {};
        place.target = "/dev/stdout";
        place.direct = true;
        place.seekable = ::fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode);
        return place;
    }
    if (path.empty()) {
        throw usageError("an output file name is empty");
    }
    place.target = followLinks(path);
    struct stat status {};
    bool replaces = false;  // a regular file is there
    if (::stat(place.target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            throw CliError(path + ": is a folder");
        }
        if (!S_ISREG(status.st_mode)) {
            place.direct = true;
            place.seekable = false;
            if (::access(place.target.c_str(), W_OK) != 0) {
                throw CliError(path + ": cannot write: " + std::strerror(errno));
            }
            return place;
        }
        if (gPolicy.noClobber) {
            throw CliError(path + ": exists, and --no-clobber keeps it");
        }
        place.mode = status.st_mode & 07777;
        replaces = true;
    }
    const fs::path folder = fs::path(place.target).parent_path().empty()
                                ? fs::path(".")
                                : fs::path(place.target).parent_path();
    if (replaces && ::access(place.target.c_str(), W_OK) != 0 && !gPolicy.force) {
        // --force replaces the file by a rename in its folder: no help where that is closed.
        const bool folderOpen = ::access(folder.c_str(), W_OK | X_OK) == 0;
        throw CliError(path + ": is write-protected (mode " + octal(place.mode) + ")" +
                       (folderOpen ? "; --force replaces it"
                                   : ", in a folder you cannot write (" + folder.string() +
                                         ") either"));
    }
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw CliError(path + ": the folder " + folder.string() + " does not exist");
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw CliError(path + ": cannot write in the folder " + folder.string() + ": " +
                       std::strerror(errno));
    }
    return place;
}

// The replaced file's mode, and its owner where the system lets us give it (as root, or a group
// of our own); what cannot be kept is let go quietly, as cp does.
void keepProtection(int temporary, const std::string& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        return;
    }
    if (::fchown(temporary, status.st_uid, status.st_gid) != 0) {
        [[maybe_unused]] const int ignored =
            ::fchown(temporary, static_cast<uid_t>(-1), status.st_gid);
    }
    ::fchmod(temporary, status.st_mode & 07777);
}

// --no-clobber's last step: the file goes in place only if nothing has taken the name since the
// run began, in one step that no other process can come between (a second run onto the same OUT
// included). A file system without that rename gets a hard link, which fails just the same on a
// name that exists, and the temporary name is then let go.
void putInPlaceIfAbsent(const std::string& temporary, const std::string& target,
                        const std::string& shown) {
    int result = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                             RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        result = ::link(temporary.c_str(), target.c_str());
        if (result == 0) {
            ::unlink(temporary.c_str());
        }
    }
    if (result != 0 && errno == EEXIST) {
        throw CliError(shown + ": appeared while the render ran, and --no-clobber keeps it");
    }
    if (result != 0) {
        throw CliError(shown + ": cannot put the finished file in place: " + std::strerror(errno));
    }
}

}  // namespace

void setReplacePolicy(const ReplacePolicy& policy) { gPolicy = policy; }

bool isStandardStream(const std::string& path) { return path == "-"; }

void checkOutputPath(const std::string& path) { inspect(path); }

bool keptByNoClobber(const std::string& path) {
    if (!gPolicy.noClobber || isStandardStream(path) || path.empty()) {
        return false;
    }
    struct stat status {};
    return ::stat(followLinks(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

AtomicOutput::AtomicOutput(std::string finalPath) : final_(std::move(finalPath)) {
    const OutputPlace place = inspect(final_);
    target_ = place.target;
    direct_ = place.direct;
    seekable_ = place.seekable;
    if (direct_) {
        write_ = target_;
        return;
    }
    const fs::path folder = fs::path(target_).parent_path();
    temporary_ = temporaryNameIn(folder.empty() ? fs::path(".") : folder);
    // No more open to others than the file it replaces (a private file's contents are never
    // readable by others while they are written), and writable for the writer.
    Temporary* registration = nullptr;
    fd_ = makeTemporary(temporary_, (place.mode & 0777) | S_IRUSR | S_IWUSR, &registration);
    registration_ = registration;
    if (fd_ < 0) {
        throw CliError(final_ + ": cannot write in the folder of " + target_ + ": " +
                       std::strerror(errno));
    }
    write_ = "/proc/self/fd/" + std::to_string(fd_);
}

AtomicOutput::~AtomicOutput() {
    if (fd_ >= 0 && !committed_) {
        ::unlink(temporary_.c_str());
    }
    dropPrevious();
    releaseTemporary(registration_);
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void AtomicOutput::commit() {
    if (direct_) {
        committed_ = true;
        return;
    }
    keepProtection(fd_, target_);
    if (gPolicy.noClobber) {
        putInPlaceIfAbsent(temporary_, target_, final_);
    } else if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw CliError(final_ + ": cannot put the finished file in place: " +
                       std::strerror(errno));
    }
    committed_ = true;
    releaseTemporary(registration_);
    registration_ = nullptr;
}

bool AtomicOutput::holdPrevious() {
    struct stat status {};
    if (direct_ || ::lstat(target_.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return true;  // nothing there to keep (or a stream)
    }
    const fs::path folder = fs::path(target_).parent_path();
    const std::string name = temporaryNameIn(folder.empty() ? fs::path(".") : folder);
    Temporary* registration = nullptr;
    const int made = listAndMake(name, &registration,
                                 [&] { return ::link(target_.c_str(), name.c_str()); });
    if (made != 0) {
        releaseTemporary(registration);
        return false;
    }
    previous_ = name;
    previousRegistration_ = registration;
    return true;
}

void AtomicOutput::restorePrevious() {
    if (!committed_ || direct_) {
        return;
    }
    if (!previous_.empty()) {
        ::rename(previous_.c_str(), target_.c_str());
        previous_.clear();
    } else {
        ::unlink(target_.c_str());
    }
    committed_ = false;
}

void AtomicOutput::dropPrevious() {
    if (!previous_.empty()) {
        ::unlink(previous_.c_str());
        previous_.clear();
    }
    releaseTemporary(previousRegistration_);
    previousRegistration_ = nullptr;
}

void commitTogether(const std::vector<AtomicOutput*>& outputs) {
    for (AtomicOutput* output : outputs) {
        output->holdPrevious();  // where it cannot, that file's old one is not brought back
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        try {
            outputs[i]->commit();
        } catch (const CliError&) {
            for (std::size_t j = 0; j < i; ++j) {
                outputs[j]->restorePrevious();
            }
            for (AtomicOutput* output : outputs) {
                output->dropPrevious();
            }
            throw;
        }
    }
    for (AtomicOutput* output : outputs) {
        output->dropPrevious();
    }
}

void refuseUnstreamable(const AtomicOutput& output, int format) {
    if (!output.direct() || canStream(format)) {
        return;
    }
    if (output.seekable()) {
        return;  // standard output sent to a file: that can be sought in
    }
    throw CliError(output.finalPath() + ": " + describeFormat(format & SF_FORMAT_TYPEMASK) +
                   " cannot be written as a stream (it goes back to fill in its sizes); "
                   "a pipe or device takes " + streamableContainers());
}

void removeTemporaryFilesOnSignals() {
    // Every signal whose default ends the process, the fatal ones too: a plug-in that crashes
    // takes the tool down, but not its outputs' names. One that the caller ignores stays ignored.
    int signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                     SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
                     SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSYS};
    auto install = [](int signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            return;
        }
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    };
    for (int signal : signals) {
        install(signal);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        install(signal);
    }
}

}  // namespace envcli
