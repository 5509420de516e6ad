// Audio files through libsndfile, read as 32-bit float frames and written from them.
#include "cli/audio/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cli/audio/audio_format.h"
#include "cli/audio/flac_stream.h"
#include "cli/audio/stream_output.h"
#include "cli/base/errors.h"
#include "cli/audio/sample_conversion.h"
#include "cli/audio/sndfile_opens.h"

namespace envcli {

namespace {

bool isStandardStream(const std::string& path) { return path == "-"; }

// Whether the input can be gone back in: false for a pipe, a FIFO, a socket or a device.
bool seekableInput(const std::string& path) {
    struct stat status {};
    const int got =
        isStandardStream(path) ? ::fstat(STDIN_FILENO, &status) : ::stat(path.c_str(), &status);
    return got != 0 || S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
}

// libsndfile 1.2 reads CAF and RF64 from a stream wrongly: a piped CAF gives no frames at all,
// a piped RF64 loses 8 bytes of its audio (all of it, for some signals). Only a file they come
// from can be gone back in as their readers need. Standard input in them is kept in a temporary
// file first (see keptStandardInput); a named pipe in them is refused.
bool readWrongInAStream(const std::string& start) {
    return start.rfind("caff", 0) == 0 || start.rfind("RF64", 0) == 0 ||
           start.rfind("BW64", 0) == 0;
}

void refuseLossyStream(const std::string& path, int format) {
    const int container = format & SF_FORMAT_TYPEMASK;
    if ((container != SF_FORMAT_CAF && container != SF_FORMAT_RF64) || seekableInput(path)) {
        return;
    }
    throw CliError(path + ": " + describeFormat(container) +
                   " cannot be read from a named pipe without losing audio; give the file by "
                   "its name, or pipe it to standard input (-)");
}

// Whether libsndfile found a size in the header larger than what the file holds: it reads what
// is there, and says so only in its log ("data : 176400 (should be 99956)").
bool promisesMore(SNDFILE* file) {
    std::vector<char> log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size() - 1));
    return std::strstr(log.data(), "(should be ") != nullptr;
}

// How many bytes follow a WAV's data chunk without parsing as chunks, as libsndfile's log says
// ("*** Unknown chunk marker (...) at position N. Exiting parser."), when they come to
// kFarShort or more; else 0.
constexpr std::int64_t kFarShort = std::int64_t{1} << 20;
std::int64_t unparsedTailOf(SNDFILE* file, const std::string& path) {
    std::vector<char> log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size() - 1));
    const char* data = std::strstr(log.data(), "\ndata : ");
    const char* marker =
        data != nullptr ? std::strstr(data, "*** Unknown chunk marker (") : nullptr;
    const char* at = marker != nullptr ? std::strstr(marker, ") at position ") : nullptr;
    struct stat status {};
    if (at == nullptr || ::stat(path.c_str(), &status) != 0) {
        return 0;
    }
    const long long position = std::strtoll(at + std::strlen(") at position "), nullptr, 10);
    const std::int64_t tail = static_cast<std::int64_t>(status.st_size) - position;
    return position > 0 && tail >= kFarShort ? tail : 0;
}

// The first `count` bytes waiting in a pipe, left there for the reader: tee(2) copies them out
// without taking them. Fewer when the stream ends sooner; none when `fd` is no pipe.
std::string peekPipe(int fd, std::size_t count) {
    int copy[2];
    if (::pipe2(copy, O_CLOEXEC) != 0) {
        return std::string();
    }
    std::string bytes;
    ssize_t before = -1;
    for (int unchanged = 0; unchanged < 200;) {
        const ssize_t got = ::tee(fd, copy[1], count, 0);  // waits while the pipe is empty
        if (got <= 0) {
            break;  // the end, or no pipe
        }
        bytes.resize(static_cast<std::size_t>(got));
        if (::read(copy[0], bytes.data(), bytes.size()) != got ||
            static_cast<std::size_t>(got) >= count) {
            break;
        }
        // The writer has given only part of it so far: again in a moment.
        unchanged = got == before ? unchanged + 1 : 0;
        before = got;
        const timespec pause{0, 5000000};
        ::nanosleep(&pause, nullptr);
    }
    ::close(copy[0]);
    ::close(copy[1]);
    return bytes;
}

// Standard input to its end in an unnamed temporary file (in TMPDIR, else /tmp), which goes
// away with its descriptor: its descriptor at the start. Throws CliError.
int keptStandardInput() {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == 0) {
        folder = "/tmp";
    }
    const int kept = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (kept < 0) {
        throw CliError(std::string("-: cannot keep the stream in ") + folder + ": " +
                       std::strerror(errno));
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0) {
                const int error = errno;
                ::close(kept);
                throw CliError(std::string("-: read error: ") + std::strerror(error));
            }
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote = ::write(kept, buffer.data() + done, got - done);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                const int error = errno;
                ::close(kept);
                throw CliError(std::string("-: cannot keep the stream in ") + folder + ": " +
                               std::strerror(error));
            }
            done += wrote;
        }
    }
    ::lseek(kept, 0, SEEK_SET);
    return kept;
}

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
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(word >> 24), static_cast<unsigned char>(word >> 16),
            static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)};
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

// libsndfile's PEAK chunk (float WAV, RF64 and AIFF) holds the time it was written: the time is
// set to 0 in the finished file, so that one input and one set of settings give the same bytes
// on every run. Leaves any other file as it is.
void zeroPeakTime(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) {
        return;
    }
    unsigned char head[12];
    const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
    const bool riff = read &&
                      (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
                      std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool bigRiff = read && std::memcmp(head, "RIFX", 4) == 0;
    const bool aiff =
        read && std::memcmp(head, "FORM", 4) == 0 &&
        (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
    const bool big = bigRiff || aiff;
    // The chunks that come before the audio, where libsndfile puts PEAK.
    for (long at = 12; (riff || bigRiff || aiff) && at < (1L << 20);) {
        unsigned char chunk[8];
        if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(chunk, 1, 8, file) != 8) {
            break;
        }
        const std::uint32_t size =
            big ? std::uint32_t{chunk[4]} << 24 | std::uint32_t{chunk[5]} << 16 |
                      std::uint32_t{chunk[6]} << 8 | chunk[7]
                : std::uint32_t{chunk[7]} << 24 | std::uint32_t{chunk[6]} << 16 |
                      std::uint32_t{chunk[5]} << 8 | chunk[4];
        if (std::memcmp(chunk, "PEAK", 4) == 0 && size >= 8) {
            const unsigned char zero[4] = {0, 0, 0, 0};  // after the chunk's version
            if (std::fseek(file, at + 12, SEEK_SET) == 0) {
                std::fwrite(zero, 1, sizeof zero, file);
            }
            break;
        }
        if (std::memcmp(chunk, "data", 4) == 0 || std::memcmp(chunk, "SSND", 4) == 0) {
            break;
        }
        at += 8 + static_cast<long>(size) + static_cast<long>(size & 1u);
    }
    std::fclose(file);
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

// A WAV whose recorder never came back to fill in its sizes has 0 in both the RIFF size and the
// data size. libsndfile reads such a file to its end when the RIFF size says 8 (the size of an
// empty file's chunks): this reads the file through, with that one field shown as 8.
struct SoundReader::MendedHeader {
    int fd = -1;
    sf_count_t position = 0;
    bool bigEndian = false;  // RIFX
    ~MendedHeader() {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // Opens `path` this way when it starts as an unfinished WAV; null otherwise.
    static std::unique_ptr<MendedHeader> openIfUnfinished(const std::string& path) {
        auto mended = std::make_unique<MendedHeader>();
        mended->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        unsigned char start[12];
        if (mended->fd < 0 || ::pread(mended->fd, start, sizeof start, 0) != sizeof start) {
            return nullptr;
        }
        const bool riff = std::memcmp(start, "RIFF", 4) == 0;
        if ((!riff && std::memcmp(start, "RIFX", 4) != 0) ||
            std::memcmp(start + 4, "\0\0\0\0", 4) != 0 || std::memcmp(start + 8, "WAVE", 4) != 0) {
            return nullptr;
        }
        mended->bigEndian = !riff;
        return mended;
    }

    static MendedHeader& of(void* user) { return *static_cast<MendedHeader*>(user); }
    static sf_count_t length(void* user) {
        struct stat status {};
        return ::fstat(of(user).fd, &status) == 0 ? status.st_size : -1;
    }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        MendedHeader& m = of(user);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? m.position
                                                     : length(user);
        if (base < 0 || base + offset < 0) {
            return -1;
        }
        m.position = base + offset;
        return m.position;
    }
    static sf_count_t read(void* data, sf_count_t count, void* user) {
        MendedHeader& m = of(user);
        const ssize_t got = ::pread(m.fd, data, static_cast<std::size_t>(count), m.position);
        if (got <= 0) {
            return 0;
        }
        // The RIFF size, bytes 4 to 7, as 8.
        const unsigned char eight[4] = {static_cast<unsigned char>(m.bigEndian ? 0 : 8), 0, 0,
                                        static_cast<unsigned char>(m.bigEndian ? 8 : 0)};
        for (sf_count_t at = std::max<sf_count_t>(m.position, 4);
             at < std::min<sf_count_t>(m.position + got, 8); ++at) {
            static_cast<unsigned char*>(data)[at - m.position] = eight[at - 4];
        }
        m.position += got;
        return got;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* user) { return of(user).position; }
};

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
    seekable_ = seekableInput(path);
    int fd = -1;        // what libsndfile reads, when not the path
    bool kept = false;  // standard input read whole into a temporary file
    bool regular = false;
    if (isStandardStream(path)) {
        fd = STDIN_FILENO;
    } else {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            throw CliError(path + ": " + std::strerror(errno));
        }
        if (S_ISDIR(status.st_mode)) {
            throw CliError(path + ": is a folder, not an audio file");
        }
        regular = S_ISREG(status.st_mode);
        if (S_ISFIFO(status.st_mode)) {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) {
                throw CliError(path + ": " + std::strerror(errno));
            }
            fd = fd_;
        }
    }
    const std::string start = fd >= 0 && !seekable_ ? peekPipe(fd, 4) : std::string();
    if (start == "fLaC") {
        // libsndfile's FLAC reader seeks: a stream goes through libFLAC's stream decoder.
        flac_ = std::make_unique<FlacStream>(fd, path);
        info_.channels = flac_->channels();
        info_.samplerate = flac_->sampleRate();
        info_.format = flac_->format();
        info_.frames = flac_->frames() < 0 ? SF_COUNT_MAX : flac_->frames();
        strings_ = flac_->strings();
    } else {
        if (isStandardStream(path) && readWrongInAStream(start)) {
            fd_ = keptStandardInput();
            fd = fd_;
            kept = true;
        }
        openWithLibsndfile(fd);
        if (info_.frames == 0 && regular) {
            readUnfinishedWav();
        } else if (info_.frames == 0 && isStandardStream(path) && !seekable_ && !kept) {
            readUnfinishedWavStream();
        }
        cutShort_ = !mended_ && regular && promisesMore(file_);
        const int container = info_.format & SF_FORMAT_TYPEMASK;
        if (!mended_ && regular && (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX)) {
            unparsedTail_ = unparsedTailOf(file_, path);
        }
        // Chunks are read where they lie, which a stream cannot give without losing audio.
        if (seekable_) {
            carried_.wavChunks = readKeptChunks(file_, info_.format);
        }
        if (regular && container == SF_FORMAT_FLAC) {
            carried_.flacPictures = readFlacPictures(path);
        }
    }
    if (info_.channels > 2) {
        throw CliError(path + ": has " + std::to_string(info_.channels) +
                       " channels; the effect takes mono or stereo audio only");
    }
    if (info_.channels < 1 || info_.samplerate <= 0) {
        throw CliError(path + ": has no usable audio");
    }
    if (!kept) {
        refuseLossyStream(path, info_.format);
    }
    if (file_ != nullptr) {
        for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind) {
            if (const char* text = sf_get_string(file_, kind); text != nullptr && *text != 0) {
                strings_.emplace_back(kind, text);
            }
        }
    }
}

void SoundReader::openWithLibsndfile(int fd) {
    SndfileOpenError error;
    file_ = openSndfile(path_, fd, SFM_READ, info_, &error);
    if (file_ == nullptr) {
        if (error.code == SF_ERR_UNRECOGNISED_FORMAT || error.code == SF_ERR_MALFORMED_FILE ||
            error.code == SF_ERR_UNSUPPORTED_ENCODING) {
            throw CliError(path_ + ": not an audio format that can be read (" +
                           sf_error_number(error.code) + ")");
        }
        throw CliError(path_ + ": cannot read: " + error.reason);
    }
}

// The file again, read to its end, when it is an unfinished WAV and audio follows its header.
void SoundReader::readUnfinishedWav() {
    auto mended = MendedHeader::openIfUnfinished(path_);
    if (!mended) {
        return;
    }
    static SF_VIRTUAL_IO io{MendedHeader::length, MendedHeader::seek, MendedHeader::read,
                            MendedHeader::write, MendedHeader::tell};
    SF_INFO info{};
    SNDFILE* file = openSndfileVirtual(io, SFM_READ, info, mended.get());
    if (file == nullptr || info.frames <= 0) {
        sf_close(file);
        return;
    }
    sf_close(file_);
    file_ = file;
    info_ = info;
    mended_ = std::move(mended);
}

// The same through a pipe: libsndfile has read the header up to the samples, so what follows on
// standard input is read on as raw samples of the header's encoding, to the stream's end.
void SoundReader::readUnfinishedWavStream() {
    const int container = info_.format & SF_FORMAT_TYPEMASK;
    const int encoding = info_.format & SF_FORMAT_SUBMASK;
    const bool plain = encoding == SF_FORMAT_PCM_U8 || encoding == SF_FORMAT_PCM_16 ||
                       encoding == SF_FORMAT_PCM_24 || encoding == SF_FORMAT_PCM_32 ||
                       encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE ||
                       encoding == SF_FORMAT_ULAW || encoding == SF_FORMAT_ALAW;
    if ((container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX) || !plain) {
        return;
    }
    SF_INFO raw{};
    raw.format =
        SF_FORMAT_RAW | encoding |
        ((info_.format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
    raw.channels = info_.channels;
    raw.samplerate = info_.samplerate;
    SNDFILE* file = openSndfile("-", STDIN_FILENO, SFM_READ, raw);
    if (file == nullptr) {
        return;
    }
    sf_close(file_);
    file_ = file;
    info_.frames = SF_COUNT_MAX;  // whatever follows, to the end
    streamMended_ = true;
}

SoundReader::~SoundReader() { release(); }

void SoundReader::release() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    mended_.reset();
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
    } else if (struct stat status{};
               ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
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
            info.format = streamSamples(format.format);
        } else if (!stream_->seekable() && streamsAsAu(format.format)) {
            stream_->write(auStreamHeader(format.format, format.channels, format.sampleRate));
            info.format = streamSamples(format.format);
        }
    }
    SndfileOpenError error;
    file_ = openSndfile(path, fd, SFM_WRITE, info, &error);
    if (file_ == nullptr) {
        throw CliError(shownPath_ + ": cannot write " + describeFormat(format.format) + ": " +
                       error.reason);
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
    writeKeptChunks(file_, info.format, format.carried.wavChunks);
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
        clipped_ += static_cast<std::int64_t>(toShorts(interleaved, count, bits_, shorts_.data()));
        wrote = sf_writef_short(file_, shorts_.data(), frames);
    } else {
        ints_.resize(count);
        clipped_ += static_cast<std::int64_t>(toInts(interleaved, count, bits_, ints_.data()));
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
    if (written_ == 0 && (format_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
        // The encoder starts with the first samples: without any, the file would stay empty.
        sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }
    errno = 0;
    if (sf_close(file) != 0) {
        throw CliError(shownPath_ + ": cannot finish the file: " + failureReason(nullptr));
    }
    if (stream_) {
        stream_->finish();
    }
    if (written_ == 0 && !holdsEmptyAudio(format_.format)) {
        throw CliError(emptyAudioRefusal(shownPath_, format_.format));
    }
    if ((format_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && !stream_) {
        addFlacPictures(path_, shownPath_, format_.carried.flacPictures);
    }
    const int encoding = format_.format & SF_FORMAT_SUBMASK;
    if ((encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE) && !stream_) {
        zeroPeakTime(path_);
    }
    const bool byteSamples = encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_U8 ||
                             encoding == SF_FORMAT_ULAW || encoding == SF_FORMAT_ALAW;
    if ((format_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF && byteSamples &&
        (written_ * format_.channels) % 2 == 1 && !isStandardStream(path_)) {
        mendAiffPadByte(path_, written_);
    }
}

}  // namespace envcli
