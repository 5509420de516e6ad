#include "cli/audio/sound_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cli/audio/audio_format.h"
#include "cli/audio/flac_stream.h"
#include "cli/audio/stream_output.h"
#include "cli/base/errors.h"
#include "cli/audio/sample_conversion.h"

namespace envcli {

namespace {

bool isStandardStream(const std::string& path) { return path == "-"; }

// libsndfile 1.2 counts the pad byte that ends an odd-sized AIFF sound chunk as audio: a mono
// 8-bit file of an odd number of frames reads back one frame longer, in libsndfile and in sox.
// Puts the true length into the finished file's COMM and SSND chunks; leaves any other file as
// it is.
void mendAiffPadByte(const std::string& path, std::int64_t frames) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) {
        return;
    }
    auto readWord = [&](long at, std::uint32_t& word) {
        unsigned char bytes[4];
        if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(bytes, 1, 4, file) != 4) {
            return false;
        }
        word = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
               std::uint32_t{bytes[2]} << 8 | bytes[3];
        return true;
    };
    auto writeWord = [&](long at, std::uint32_t word) {
        const unsigned char bytes[4] = {static_cast<unsigned char>(word >> 24),
                                        static_cast<unsigned char>(word >> 16),
                                        static_cast<unsigned char>(word >> 8),
                                        static_cast<unsigned char>(word)};
        return std::fseek(file, at, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
    };
    const auto padded = static_cast<std::uint32_t>(frames + 1);
    long comm = -1, ssnd = -1;
    std::uint32_t formSize = 0;
    if (readWord(4, formSize)) {
        const long end = 8 + static_cast<long>(formSize);
        for (long at = 12; at + 8 <= end;) {
            std::uint32_t id = 0, size = 0;
            if (!readWord(at, id) || !readWord(at + 4, size)) {
                break;
            }
            if (id == 0x434F4D4Du) {  // "COMM"
                comm = at;
            } else if (id == 0x53534E44u) {  // "SSND"
                ssnd = at;
            }
            at += 8 + static_cast<long>(size) + static_cast<long>(size & 1u);
        }
    }
    std::uint32_t commFrames = 0, ssndSize = 0;
    if (comm >= 0 && ssnd >= 0 && readWord(comm + 10, commFrames) && readWord(ssnd + 4, ssndSize) &&
        commFrames == padded && ssndSize == 8 + padded) {
        writeWord(comm + 10, padded - 1);
        writeWord(ssnd + 4, 8 + padded - 1);
    }
    std::fclose(file);
}

// libsndfile keeps the error of a failed open in one place for the whole process: opens, and the
// reading of that error, take turns, so that each file of a parallel batch gets its own reason.
std::mutex gOpenMutex;

// Whether the pipe `fd` starts with FLAC's "fLaC", looked at without taking a byte from it
// (tee(2) copies what a pipe holds and leaves it there). False for what is no pipe.
bool pipeStartsWithFlac(int fd) {
    static const char kMagic[] = {'f', 'L', 'a', 'C'};
    int probe[2];
    if (::pipe2(probe, O_CLOEXEC) != 0) {
        return false;
    }
    bool flac = false;
    for (;;) {
        const ssize_t copied = ::tee(fd, probe[1], sizeof kMagic, 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied <= 0) {
            break;  // no pipe, or its end with nothing in it
        }
        char head[sizeof kMagic];
        const ssize_t got = ::read(probe[0], head, static_cast<std::size_t>(copied));
        if (got <= 0 || std::memcmp(head, kMagic, static_cast<std::size_t>(got)) != 0) {
            break;
        }
        if (got == static_cast<ssize_t>(sizeof kMagic)) {
            flac = true;
            break;
        }
        // A start of "fLaC" and no more yet: wait for the rest, or for the writer to end.
        pollfd hangUp{fd, POLLIN, 0};
        if (::poll(&hangUp, 1, 0) > 0 && (hangUp.revents & POLLHUP) != 0) {
            break;
        }
        const timespec millisecond{0, 1000000};
        ::nanosleep(&millisecond, nullptr);
    }
    ::close(probe[0]);
    ::close(probe[1]);
    return flac;
}

// Why a write or close of `file` failed, errno having been cleared before it: the system's
// reason where there is one (a full disk, a size limit), which libsndfile's codecs do not all
// pass on (Vorbis says "Unspecified internal error"); else libsndfile's own.
std::string failureReason(SNDFILE* file) {
    if (errno != 0) {
        return std::strerror(errno);
    }
    return file != nullptr ? sf_strerror(file) : "libsndfile gives no reason";
}

}  // namespace

SoundReader::SoundReader(const std::string& path) : path_(path) {
    try {
        open();
    } catch (...) {
        release();  // the destructor does not run for a reader that was never made
        throw;
    }
}

void SoundReader::open() {
    const std::string& path = path_;
    int fd = -1;
    if (isStandardStream(path)) {
        fd = STDIN_FILENO;
        struct stat status {};
        seekable_ = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    } else {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            throw CliError(path + ": " + std::strerror(errno));
        }
        if (S_ISDIR(status.st_mode)) {
            throw CliError(path + ": is a folder, not an audio file");
        }
        seekable_ = S_ISREG(status.st_mode);
        if (S_ISFIFO(status.st_mode)) {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) {
                throw CliError(path + ": " + std::strerror(errno));
            }
            fd = fd_;
        }
    }
    if (fd >= 0 && !seekable_ && pipeStartsWithFlac(fd)) {
        flac_ = std::make_unique<FlacStream>(fd, path);
        info_.channels = flac_->channels();
        info_.samplerate = flac_->sampleRate();
        info_.format = flac_->format();
        info_.frames = flac_->frames() < 0 ? SF_COUNT_MAX : flac_->frames();
        strings_ = flac_->strings();
    } else {
        openWithLibsndfile(fd);
    }
    if (info_.channels > 2) {
        throw CliError(path + ": has " + std::to_string(info_.channels) +
                       " channels; the effect takes mono or stereo audio only");
    }
    if (info_.channels < 1 || info_.samplerate <= 0) {
        throw CliError(path + ": has no usable audio");
    }
}

void SoundReader::openWithLibsndfile(int fd) {
    int code = SF_ERR_NO_ERROR;
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(gOpenMutex);
        file_ = fd >= 0 ? sf_open_fd(fd, SFM_READ, &info_, SF_FALSE)
                        : sf_open(path_.c_str(), SFM_READ, &info_);
        if (file_ == nullptr) {
            code = sf_error(nullptr);
            reason = sf_strerror(nullptr);
        }
    }
    if (file_ == nullptr) {
        if (code == SF_ERR_UNRECOGNISED_FORMAT || code == SF_ERR_MALFORMED_FILE ||
            code == SF_ERR_UNSUPPORTED_ENCODING) {
            throw CliError(path_ + ": not an audio format that can be read (" +
                           sf_error_number(code) + ")");
        }
        throw CliError(path_ + ": cannot read: " + reason);
    }
    for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind) {
        if (const char* text = sf_get_string(file_, kind); text != nullptr && *text != 0) {
            strings_.emplace_back(kind, text);
        }
    }
}

SoundReader::~SoundReader() { release(); }

void SoundReader::release() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    flac_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::int64_t SoundReader::read(float* interleaved, std::int64_t frames) {
    if (flac_) {
        return flac_->read(interleaved, frames);
    }
    const sf_count_t got = sf_readf_float(file_, interleaved, frames);
    if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
        throw CliError(path_ + ": read error: " + sf_strerror(file_));
    }
    return got;
}

SoundWriter::SoundWriter(const std::string& path, const std::string& shownPath,
                         const SoundFormat& format)
    : path_(path), shownPath_(shownPath), format_(format), bits_(integerBits(format.format)) {
    try {
        open();
    } catch (...) {
        stream_.reset();  // the destructor does not run for a writer that was never made
        if (fd_ >= 0) {
            ::close(fd_);
        }
        throw;
    }
}

void SoundWriter::open() {
    const std::string& path = path_;
    const SoundFormat& format = format_;
    SF_INFO info{};
    info.format = format.format;
    info.channels = format.channels;
    info.samplerate = format.sampleRate;
    int fd = -1;
    if (isStandardStream(path)) {
        fd = STDOUT_FILENO;
    } else if (struct stat status {}; ::stat(path.c_str(), &status) == 0 &&
                                      !S_ISREG(status.st_mode)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            throw CliError(shownPath_ + ": cannot write: " + std::strerror(errno));
        }
        fd = fd_;
    }
    if (fd >= 0) {
        stream_ = std::make_unique<StreamOutput>(fd, shownPath_);
        fd = stream_->fd();
        if (!stream_->seekable() && streamsAsWav(format.format)) {
            stream_->write(wavStreamHeader(format.format, format.channels, format.sampleRate));
            info.format = wavStreamSamples(format.format);
        }
    }
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(gOpenMutex);
        file_ = fd >= 0 ? sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE)
                        : sf_open(path.c_str(), SFM_WRITE, &info);
        if (file_ == nullptr) {
            reason = sf_strerror(nullptr);
        }
    }
    if (file_ == nullptr) {
        throw CliError(shownPath_ + ": cannot write " + describeFormat(format.format) + ": " +
                       reason);
    }
    if (format.rf64MayBecomeWav) {
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }
    if (format.quality) {
        double level = 1.0 - *format.quality;  // libsndfile: 0 the best, 1 the smallest
        sf_command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    // Before the first samples: some containers (FLAC, Ogg) write their tags in front.
    for (const auto& [kind, text] : format.strings) {
        sf_set_string(file_, kind, text.c_str());  // a container without the field refuses it
    }
}

SoundWriter::~SoundWriter() {
    if (file_ != nullptr) {
        sf_close(file_);
    }
    stream_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void SoundWriter::write(const float* interleaved, std::int64_t frames) {
    const auto count = static_cast<std::size_t>(frames * format_.channels);
    sf_count_t wrote = 0;
    errno = 0;
    if (bits_ == 0) {
        wrote = sf_writef_float(file_, interleaved, frames);
    } else if (bits_ <= 16) {
        shorts_.resize(count);
        toShorts(interleaved, count, bits_, shorts_.data());
        wrote = sf_writef_short(file_, shorts_.data(), frames);
    } else {
        ints_.resize(count);
        toInts(interleaved, count, bits_, ints_.data());
        wrote = sf_writef_int(file_, ints_.data(), frames);
    }
    if (wrote != frames) {
        throw CliError(shownPath_ + ": write error: " + failureReason(file_));
    }
    written_ += frames;
}

void SoundWriter::close() {
    SNDFILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (sf_close(file) != 0) {
        throw CliError(shownPath_ + ": cannot finish the file: " + failureReason(nullptr));
    }
    if (stream_) {
        stream_->finish();
    }
    const int encoding = format_.format & SF_FORMAT_SUBMASK;
    const bool byteSamples = encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_U8 ||
                             encoding == SF_FORMAT_ULAW || encoding == SF_FORMAT_ALAW;
    if ((format_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF && byteSamples &&
        (written_ * format_.channels) % 2 == 1 && !isStandardStream(path_)) {
        mendAiffPadByte(path_, written_);
    }
}

}  // namespace envcli
