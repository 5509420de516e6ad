// Preset files on disk: whole small files read (standard input once a run), and written
// atomically.
#include "cli/session/presets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "cli/base/errors.h"
#include "cli/outputs/atomic_output.h"

namespace envcli {

namespace {

const char* fileKind(mode_t mode) {
    return S_ISDIR(mode)    ? "a folder"
           : S_ISFIFO(mode) ? "a pipe"
           : S_ISSOCK(mode) ? "a socket"
                            : "a device";
}

}  // namespace

namespace {

constexpr std::size_t kLargestPreset = 16 << 20;  // far above any parameter bank

// Everything `fd` gives, to its end. `path` names it in messages.
std::vector<std::uint8_t> readToTheEnd(int fd, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw CliError(path + ": cannot read: " + std::strerror(errno));
        }
        if (got == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > kLargestPreset) {
            throw CliError(path + ": not a preset file (more than " +
                           std::to_string(kLargestPreset) + " bytes, far above any bank)");
        }
    }
}

// Standard input, read once for the whole run (which reads its presets more than once).
const std::vector<std::uint8_t>& standardInputBytes() {
    struct Once {
        std::vector<std::uint8_t> bytes;
        std::string failure;
    };
    static const Once once = [] {
        Once read;
        try {
            read.bytes = readToTheEnd(STDIN_FILENO, "-");
        } catch (const CliError& error) {
            read.failure = error.what();
        }
        return read;
    }();
    if (!once.failure.empty()) {
        throw CliError(once.failure);
    }
    return once.bytes;
}

}  // namespace

std::vector<std::uint8_t> readPresetFile(const std::string& path) {
    if (isStandardStream(path)) {
        return standardInputBytes();
    }
    // Not blocking on a pipe that has no writer: it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw CliError(path + ": cannot open: " + std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw CliError(path + ": cannot read: " + std::strerror(errno));
    }
    // A run reads its presets more than once (a check before any audio, then each render), which
    // only a regular file allows (standard input is read once, above).
    if (!S_ISREG(info.st_mode)) {
        throw CliError(path + ": " + fileKind(info.st_mode) +
                       ", not a preset file (presets are read from regular files)");
    }
    if (static_cast<std::uint64_t>(info.st_size) > kLargestPreset) {
        throw CliError(path + ": not a preset file (" + std::to_string(info.st_size) +
                       " bytes, far above any bank)");
    }
    // To the end, whatever the size said: the file may have changed since.
    return readToTheEnd(fd, path);
}

std::unique_ptr<AtomicOutput> writtenPresetFile(const std::string& path,
                                                const std::vector<std::uint8_t>& bytes) {
    auto output = std::make_unique<AtomicOutput>(path);
    std::ofstream file(output->writePath(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        throw CliError(path + ": cannot write");
    }
    return output;
}

void writePresetFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    writtenPresetFile(path, bytes)->commit();
}

}  // namespace envcli
