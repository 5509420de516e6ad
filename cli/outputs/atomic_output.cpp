// Where an output file goes, and how it gets there: whole, or not at all.
#include "cli/outputs/atomic_output.h"

#include <sndfile.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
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

// Every temporary file is held with a read lock for as long as its writer lives, so that a later
// run can tell a left-over (nobody holds it) from a file being written. An open file description
// lock: closing another descriptor of the file (the writer's) keeps it, and NFS carries it to
// the server, where other hosts see it.
bool lockWhole(int fd, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    int result;
    while ((result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 &&
           errno == EINTR) {
    }
    return result == 0;
}

void holdShared(int fd) { lockWhole(fd, F_RDLCK, true); }

// Lists and creates the file by its name, held; gives its descriptor (or -1, errno set) and its
// list node. A name that a later run's clean-up took between the create and the hold is made
// again under another.
int makeTemporary(const std::string& path, mode_t mode, Temporary** registration) {
    const int fd = listAndMake(path, registration, [&] {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    });
    if (fd >= 0) {
        holdShared(fd);
        struct stat status {};
        if (::fstat(fd, &status) == 0 && status.st_nlink == 0) {
            ::close(fd);
            errno = EAGAIN;
            return -1;
        }
    }
    return fd;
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

constexpr char kTemporaryPrefix[] = ".envfilter-";
constexpr char kTemporarySuffix[] = ".part";
constexpr std::size_t kTemporaryDigits = 16;

// A name short enough for any final name the folder can hold (its length plays no part), and
// random, so that runs on other hosts or in other PID namespaces sharing the folder make other
// names; it is made with O_EXCL all the same.
std::string temporaryNameIn(const fs::path& folder) {
    unsigned long long bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        static std::atomic<unsigned> counter{0};
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        bits = (static_cast<unsigned long long>(now.tv_nsec) << 32) ^
               static_cast<unsigned long long>(now.tv_sec) ^
               (static_cast<unsigned long long>(::getpid()) << 16) ^ counter++;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s%016llx%s", kTemporaryPrefix, bits, kTemporarySuffix);
    return (folder / name).string();
}

// Whether `name` is one temporaryNameIn makes.
bool isTemporaryName(const char* name) {
    const std::size_t prefix = sizeof kTemporaryPrefix - 1;
    const std::size_t suffix = sizeof kTemporarySuffix - 1;
    if (std::strlen(name) != prefix + kTemporaryDigits + suffix ||
        std::strncmp(name, kTemporaryPrefix, prefix) != 0 ||
        std::strcmp(name + prefix + kTemporaryDigits, kTemporarySuffix) != 0) {
        return false;
    }
    for (std::size_t i = prefix; i < prefix + kTemporaryDigits; ++i) {
        if (std::strchr("0123456789abcdef", name[i]) == nullptr) {
            return false;
        }
    }
    return true;
}

// An unnamed file in `folder` (O_TMPFILE), held; -1 where the file system makes none.
int makeUnnamed(const fs::path& folder, mode_t mode) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) {
        holdShared(fd);
    }
    return fd;
}

// Gives the file of `fd` the name `path` (which must not exist): by its /proc name, or where
// /proc is missing by the descriptor itself (which takes a privilege).
int linkDescriptor(int fd, const std::string& path) {
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    int result = ::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT) {
        result = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
    }
    return result;
}

fs::path folderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? fs::path(".") : folder;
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
            throw KeptByNoClobber(path + ": exists, and --no-clobber keeps it");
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
                       (folderOpen
                            ? "; --force replaces it"
                            : ", in a folder you cannot write (" + folder.string() + ") either"));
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
    int result =
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        result = ::link(temporary.c_str(), target.c_str());
        if (result == 0) {
            ::unlink(temporary.c_str());
        }
    }
    if (result != 0 && errno == EEXIST) {
        throw KeptByNoClobber(shown + ": appeared while the render ran, and --no-clobber keeps it");
    }
    if (result != 0) {
        throw CliError(shown + ": cannot put the finished file in place: " + std::strerror(errno));
    }
}

}  // namespace

void setReplacePolicy(const ReplacePolicy& policy) { gPolicy = policy; }

bool endingOnSignal() { return gEnding.load(); }

std::size_t removeLeftoverTemporaries(const std::string& folder) {
    const fs::path place = folder.empty() ? fs::path(".") : fs::path(folder);
    DIR* listing = ::opendir(place.c_str());
    if (listing == nullptr) {
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryName(entry->d_name)) {
            continue;
        }
        const std::string path = (place / entry->d_name).string();
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;  // gone, or not ours to write
        }
        // Nobody holds it: its writer is gone. Removed only while it is still that file.
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lockWhole(fd, F_WRLCK, false) &&
            ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}

bool isStandardStream(const std::string& path) { return path == "-"; }

void checkOutputPath(const std::string& path) { inspect(path); }

bool keptByNoClobber(const std::string& path) {
    if (!gPolicy.noClobber || isStandardStream(path) || path.empty()) {
        return false;
    }
    struct stat status {};
    try {
        return ::stat(followLinks(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
    } catch (const CliError&) {
        return false;  // a loop: the render says so
    }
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
    const fs::path folder = folderOf(target_);
    // No more open to others than the file it replaces (a private file's contents are never
    // readable by others while they are written), and writable for the writer.
    const mode_t mode = (place.mode & 0777) | S_IRUSR | S_IWUSR;
    fd_ = makeUnnamed(folder, mode);
    for (int tries = 0; fd_ < 0 && tries < 8; ++tries) {
        // A file system without unnamed files: a random name of its own.
        temporary_ = temporaryNameIn(folder);
        Temporary* registration = nullptr;
        fd_ = makeTemporary(temporary_, mode, &registration);
        registration_ = registration;
        if (fd_ < 0 && errno != EEXIST && errno != EAGAIN) {
            break;
        }
    }
    if (fd_ < 0) {
        throw CliError(final_ + ": cannot write in the folder of " + target_ + ": " +
                       std::strerror(errno));
    }
    write_ = "/proc/self/fd/" + std::to_string(fd_);
}

AtomicOutput::~AtomicOutput() {
    if (fd_ >= 0 && !committed_ && !temporary_.empty()) {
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
    if (temporary_.empty()) {
        nameUnnamed();
    } else if (gPolicy.noClobber) {
        putInPlaceIfAbsent(temporary_, target_, final_);
    } else if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw CliError(final_ + ": cannot put the finished file in place: " + std::strerror(errno));
    }
    committed_ = true;
    releaseTemporary(registration_);
    registration_ = nullptr;
}

// The unnamed file under the final name: with --no-clobber by a link, which fails on a name that
// exists; else by a link to a temporary name and a rename over the old file, in one step.
void AtomicOutput::nameUnnamed() {
    if (gPolicy.noClobber) {
        if (linkDescriptor(fd_, target_) == 0) {
            return;
        }
        if (errno == EEXIST) {
            throw KeptByNoClobber(final_ +
                                  ": appeared while the render ran, and --no-clobber keeps it");
        }
        throw CliError(final_ + ": cannot put the finished file in place: " + std::strerror(errno));
    }
    std::string name;
    Temporary* registration = nullptr;
    int made = -1;
    for (int tries = 0; made != 0 && tries < 8; ++tries) {
        name = temporaryNameIn(folderOf(target_));
        made = listAndMake(name, &registration, [&] { return linkDescriptor(fd_, name); });
        if (made != 0) {
            releaseTemporary(registration);
            if (errno != EEXIST) {
                break;
            }
        }
    }
    if (made == 0 && std::rename(name.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        releaseTemporary(registration);
        errno = error;
        made = -1;
    }
    if (made != 0) {
        throw CliError(final_ + ": cannot put the finished file in place: " + std::strerror(errno));
    }
    releaseTemporary(registration);
}

bool AtomicOutput::holdPrevious() {
    struct stat status {};
    if (direct_ || ::lstat(target_.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return true;  // nothing there to keep (or a stream)
    }
    // Held before it gets its second name, so that no other run takes it for a left-over.
    previousFd_ = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (previousFd_ >= 0) {
        holdShared(previousFd_);
    }
    const std::string name = temporaryNameIn(folderOf(target_));
    Temporary* registration = nullptr;
    const int made =
        listAndMake(name, &registration, [&] { return ::link(target_.c_str(), name.c_str()); });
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
    if (previousFd_ >= 0) {
        ::close(previousFd_);
        previousFd_ = -1;
    }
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
                   "a pipe or device takes " +
                   streamableContainers());
}

void removeTemporaryFilesOnSignals() {
    // Every signal whose default ends the process, the fatal ones too: a plug-in that crashes
    // takes the tool down, but not its outputs' names. One that the caller ignores stays ignored.
    int signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                     SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                     SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};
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
