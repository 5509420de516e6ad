// --files-from: a batch's inputs read from a file or standard input.
#include "cli/commands/file_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cli/base/errors.h"
#include "cli/base/shown_text.h"

namespace envcli {

namespace {

std::string readFailure(const std::string& shown, int error) {
    return shown + ": cannot read the list of inputs: " + std::strerror(error);
}

// `source` (standard input, a pipe) to its end in an unnamed temporary file, at its start; closes
// `source` unless it is stdin. Throws CliError.
std::FILE* keptStream(std::FILE* source, const std::string& shown) {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') {
        folder = "/tmp";
    }
    // O_TMPFILE makes a file without a name in `folder`, so there is nothing to remove later: it
    // vanishes when its last descriptor is closed, even if the program is killed.
    const int kept = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    std::FILE* file = kept >= 0 ? ::fdopen(kept, "w+b") : nullptr;
    // Closes what this function holds and throws, so it does not return. The message is built
    // before the call, so closing the files cannot change the errno it reports.
    const auto fail = [&](const std::string& message) {
        if (file != nullptr) {
            std::fclose(file);
        }
        if (source != stdin) {
            std::fclose(source);
        }
        throw CliError(message);
    };
    if (file == nullptr) {
        fail(shown + ": cannot keep the list in " + folder + ": " + std::strerror(errno));
    }
    char buffer[1 << 14];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, source)) > 0;) {
        if (std::fwrite(buffer, 1, got, file) != got) {
            fail(shown + ": cannot keep the list in " + folder + ": " + std::strerror(errno));
        }
    }
    // fread gives 0 both at the end and on an error, so ferror tells them apart. The flush matters
    // because reader() opens the file anew and sees only what has left this stream's buffer.
    if (std::ferror(source) != 0 || std::fflush(file) != 0) {
        fail(readFailure(shown, errno));
    }
    if (source != stdin) {
        std::fclose(source);
    }
    std::rewind(file);
    return file;
}

}  // namespace

// Takes over an open stream, which the destructor then closes.
FileList::FileList(std::FILE* file, std::string shown, bool nulSeparated)
    : file_(file), shown_(std::move(shown)), nulSeparated_(nulSeparated) {}

FileList::FileList(const std::string& path, bool nulSeparated) : nulSeparated_(nulSeparated) {
    const bool standardInput = path == "-";
    shown_ = standardInput ? "--files-from -" : shownText(path);
    std::FILE* source = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (source == nullptr) {
        throw CliError(readFailure(shown_, errno));
    }
    struct stat status {};
    const bool regular = ::fstat(::fileno(source), &status) == 0 && S_ISREG(status.st_mode);
    // A regular file can be read again as it is. Everything else is copied, standard input even
    // when it is redirected from a file, so `file_` is never stdin and the destructor may close
    // it. If keptStream throws, it has closed `source` itself, as no destructor runs for a
    // half-made object.
    file_ = regular && !standardInput ? source : keptStream(source, shown_);
}

// The source is left with null pointers, so its destructor frees and closes nothing; it must not
// be read from afterwards.
FileList::FileList(FileList&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      shown_(std::move(other.shown_)),
      nulSeparated_(other.nulSeparated_),
      line_(std::exchange(other.line_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)) {}

FileList::~FileList() {
    std::free(line_);
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool FileList::next(std::string& name) {
    const int separator = static_cast<unsigned char>(nulSeparated_ ? '\0' : '\n');
    for (;;) {
        errno = 0;
        // getdelim reuses `line_` and enlarges it when a name needs more, so one buffer serves the
        // whole list.
        const ssize_t got = ::getdelim(&line_, &capacity_, separator, file_);
        if (got < 0) {
            if (std::ferror(file_) != 0) {
                throw CliError(readFailure(shown_, errno));
            }
            return false;
        }
        std::size_t length = static_cast<std::size_t>(got);
        // The last name may lack its separator. "a\n\nb" gives a, skips the empty name and gives
        // b.
        if (length > 0 && line_[length - 1] == static_cast<char>(separator)) {
            --length;
        }
        if (length > 0) {
            name.assign(line_, length);
            return true;
        }
    }
}

void FileList::rewind() { std::rewind(file_); }

FileList FileList::reader() const {
    // Opening through /proc gives a stream with a position of its own, where a duplicated
    // descriptor would share this one's. It also reaches the temporary file, which has no name to
    // open.
    const std::string own = "/proc/self/fd/" + std::to_string(::fileno(file_));
    std::FILE* file = std::fopen(own.c_str(), "rb");
    if (file == nullptr) {
        throw CliError(readFailure(shown_, errno));
    }
    return FileList(file, shown_, nulSeparated_);
}

}  // namespace envcli
