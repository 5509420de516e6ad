// A sound file's bytes to an output that is no regular file, and a WAV header as a stream.
#include "cli/audio/stream_output.h"

#include <sndfile.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>

#include "cli/base/errors.h"

namespace envcli {

namespace {

// Writes all of `size` bytes, through interruptions; errno set on failure.
bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 counts as failure too, since retrying a write that takes nothing could
        // loop forever.
        if (wrote <= 0) {
            return false;
        }
        // A pipe or terminal may take only part of the buffer: if 4096 of 65536 bytes go, the next
        // pass offers the remaining 61440.
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// One row of the table below: the tag and bits go into the fmt chunk as they are, and bits also
// gives the block size.
struct WavEncoding {
    int subtype;
    std::uint16_t tag;  // WAVE_FORMAT_PCM 1, IEEE_FLOAT 3, ALAW 6, MULAW 7
    std::uint16_t bits;
};

const WavEncoding* wavEncodingOf(int format) {
    static const WavEncoding encodings[] = {{SF_FORMAT_PCM_U8, 1, 8},  {SF_FORMAT_PCM_16, 1, 16},
                                            {SF_FORMAT_PCM_24, 1, 24}, {SF_FORMAT_PCM_32, 1, 32},
                                            {SF_FORMAT_FLOAT, 3, 32},  {SF_FORMAT_DOUBLE, 3, 64},
                                            {SF_FORMAT_ALAW, 6, 8},    {SF_FORMAT_ULAW, 7, 8}};
    // WAVEX and RF64 are accepted along with WAV because the stream header is the plain WAV one
    // whichever was asked for. The byte order bits are not looked at.
    const int container = format & SF_FORMAT_TYPEMASK;
    if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64) {
        return nullptr;
    }
    for (const WavEncoding& encoding : encodings) {
        if (encoding.subtype == (format & SF_FORMAT_SUBMASK)) {
            return &encoding;
        }
    }
    return nullptr;
}

// Appends the low `bytes` bytes of value, least significant first: 18 in 4 bytes becomes 12 00 00
// 00 in hex.
void putLittle(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

void putBig(std::string& out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The AU header's encoding of libsndfile's, or 0 when it has none here: big-endian AU only.
std::uint32_t auEncodingOf(int format) {
    static const std::pair<int, std::uint32_t> encodings[] = {
        {SF_FORMAT_ULAW, 1},   {SF_FORMAT_PCM_S8, 2}, {SF_FORMAT_PCM_16, 3}, {SF_FORMAT_PCM_24, 4},
        {SF_FORMAT_PCM_32, 5}, {SF_FORMAT_FLOAT, 6},  {SF_FORMAT_DOUBLE, 7}, {SF_FORMAT_ALAW, 27}};
    // Only an explicit little-endian request is turned away; a format that leaves the order at the
    // file's default passes, AU being big-endian by default.
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_AU ||
        (format & SF_FORMAT_ENDMASK) == SF_ENDIAN_LITTLE) {
        return 0;
    }
    for (const auto& [subtype, encoding] : encodings) {
        if (subtype == (format & SF_FORMAT_SUBMASK)) {
            return encoding;
        }
    }
    return 0;
}

}  // namespace

StreamOutput::StreamOutput(int fd, std::string shownPath)
    : fd_(fd), shownPath_(std::move(shownPath)) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        throw CliError(shownPath_ + ": cannot write: " + std::strerror(errno));
    }
    // Moving by 0 from the current position changes nothing and only asks whether seeking works;
    // pipes and sockets fail it.
    seekable_ = ::lseek(fd, 0, SEEK_CUR) >= 0;
    if (seekable_ || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        return;
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        throw CliError(shownPath_ + ": cannot write: " + std::strerror(errno));
    }
    // Close-on-exec keeps a child process from inheriting this write end, which would hold the
    // pipe open and leave the copier waiting for an end that never comes.
    relay_ = pipe[1];
    // The thread owns the read end from here and closes it in copy(). It holds `this`, so the
    // object has to stay in place and outlive it.
    copier_ = std::thread([this, from = pipe[0]] { copy(from); });
}

StreamOutput::~StreamOutput() {
    // Closing the write end must come before the join: it is what ends the copier's read loop.
    // After finish() both steps are skipped.
    if (relay_ >= 0) {
        ::close(relay_);
        relay_ = -1;
    }
    if (copier_.joinable()) {
        copier_.join();
    }
}

void StreamOutput::copy(int from) {
    // A place that goes away (a closed terminal) is reported by finish(), not by SIGPIPE here.
    sigset_t pipeSignal;
    // The mask belongs to this thread alone, and SIGPIPE goes to the thread that wrote, so a write
    // to a closed place comes back as EPIPE and lands in copyErrno_.
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        // Only the first error is kept; later buffers are read and dropped.
        if (copyErrno_ == 0 && !writeAll(fd_, buffer, static_cast<std::size_t>(got))) {
            copyErrno_ = errno;  // go on reading, so that the writer never blocks
        }
    }
    ::close(from);
}

// Goes through fd(), so a header takes the same path as the samples and stays ahead of them. With
// a relay, success means only that the pipe took the bytes; the place's own error surfaces in
// finish().
void StreamOutput::write(const std::string& bytes) {
    if (!writeAll(fd(), bytes.data(), bytes.size())) {
        throw CliError(shownPath_ + ": write error: " + std::strerror(errno));
    }
}

void StreamOutput::finish() {
    if (relay_ < 0) {
        return;
    }
    ::close(relay_);
    relay_ = -1;
    // The join also makes copyErrno_ readable without a lock, as the thread that sets it has
    // ended.
    copier_.join();
    if (copyErrno_ != 0) {
        throw CliError(shownPath_ + ": write error: " + std::strerror(copyErrno_));
    }
}

bool streamsAsWav(int format) { return wavEncodingOf(format) != nullptr; }

bool streamsAsAu(int format) { return auEncodingOf(format) != 0; }

// Keeps only the encoding of `format` and sets the byte order to match the header: 16-bit WAVEX
// gives raw, 16-bit, little-endian, and 16-bit big-endian AU gives raw, 16-bit, big-endian.
int streamSamples(int format) {
    return SF_FORMAT_RAW | (format & SF_FORMAT_SUBMASK) |
           (streamsAsAu(format) ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
}

std::string auStreamHeader(int format, int channels, int sampleRate) {
    const std::uint32_t encoding = auEncodingOf(format);
    if (encoding == 0) {
        return std::string();
    }
    std::string header = ".snd";
    // Six 4-byte fields, the magic included, make 24 bytes, and the annotation makes 28; samples
    // start at this offset.
    putBig(header, 28);           // the header's size, with 4 bytes of annotation
    putBig(header, 0xFFFFFFFFu);  // the length: unknown
    putBig(header, encoding);
    putBig(header, static_cast<std::uint32_t>(sampleRate));
    putBig(header, static_cast<std::uint32_t>(channels));
    putBig(header, 0);  // the annotation, empty
    return header;
}

std::string wavStreamHeader(int format, int channels, int sampleRate) {
    const WavEncoding* encoding = wavEncodingOf(format);
    if (encoding == nullptr) {
        return std::string();
    }
    constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
    // Bytes per frame: 24-bit stereo gives 2 * 24 / 8 = 6, and at 48000 Hz a byte rate of 288000.
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels) * encoding->bits / 8;
    const bool pcm = encoding->tag == 1;
    std::string header = "RIFF";
    putLittle(header, kUnknown, 4);
    header += "WAVEfmt ";
    // The size must agree with what follows: 16 bytes of fields, or 18 with the extension length
    // that the non-PCM tags add below.
    putLittle(header, pcm ? 16 : 18, 4);
    putLittle(header, encoding->tag, 2);
    putLittle(header, static_cast<std::uint32_t>(channels), 2);
    putLittle(header, static_cast<std::uint32_t>(sampleRate), 4);
    putLittle(header, static_cast<std::uint32_t>(sampleRate) * blockAlign, 4);
    putLittle(header, blockAlign, 2);
    putLittle(header, encoding->bits, 2);
    if (!pcm) {
        putLittle(header, 0, 2);  // no extra format bytes
    }
    header += "data";
    putLittle(header, kUnknown, 4);
    return header;
}

}  // namespace envcli
