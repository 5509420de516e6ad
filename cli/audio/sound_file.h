// Audio files through libsndfile, read as 32-bit float frames and written from them.
//
// Writing to an integer encoding goes through sample_conversion.h: round to nearest (ties to
// even) and clip, for every integer encoding and container, mu-law and A-law included. Float and
// double files keep every bit of the float result; the lossy codecs (Vorbis, Opus, MP3) take the
// floats as they are. "-" reads standard input or writes standard output.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/audio/carried_metadata.h"

namespace envcli {

// libsndfile's strings (title, artist, album, comment, date...): SF_STR_* and the text.
using SoundStrings = std::vector<std::pair<int, std::string>>;

class FlacStream;
class StreamOutput;

class SoundReader {
public:
    // `-` reads standard input. FLAC through a pipe or a FIFO is read with libFLAC's stream
    // decoder (libsndfile's seeks); everything else with libsndfile. Throws CliError: missing,
    // unreadable, not audio, or more than two channels.
    explicit SoundReader(const std::string& path);
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    const std::string& path() const { return path_; }
    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    int format() const { return info_.format; }
    // The length, or -1 when the file does not say (compressed audio through a pipe, which
    // libsndfile reports as SF_COUNT_MAX).
    std::int64_t frames() const {
        return info_.frames < 0 || info_.frames == SF_COUNT_MAX ? -1 : info_.frames;
    }
    // Whether the input can be sought in (a regular file): the length a pipe's header gives is
    // only a claim (a stream written with its sizes unknown claims 4 GiB).
    bool seekable() const { return seekable_; }
    const SoundStrings& strings() const { return strings_; }
    // Whether the header said the file holds no audio though audio follows it, as in a WAV
    // whose recording never finished (its sizes left 0): the frames are read all the same.
    bool lengthMended() const { return mended_ != nullptr || streamMended_; }
    // Whether the header promised more audio than the file holds (a file cut short): what is
    // there is read.
    bool cutShort() const { return cutShort_; }
    // The bytes after a WAV's data chunk that are no chunks, when there are so many (1 MiB or
    // more) that the header's sizes look wrapped, as a tool writing over 4 GiB in a plain WAV
    // leaves them; else 0. Only the audio the header states is read.
    std::int64_t unparsedTail() const { return unparsedTail_; }
    // The chunks and pictures that an output of the same container keeps.
    const CarriedMetadata& carried() const { return carried_; }

    // Up to `frames` interleaved frames; 0 at the end. Throws CliError on a read error.
    std::int64_t read(float* interleaved, std::int64_t frames);

    struct MendedHeader;

private:
    void open();                      // throws CliError
    void openWithLibsndfile(int fd);  // fd -1: by the path
    void release();                   // closes whatever is open
    void readUnfinishedWav();
    void readUnfinishedWavStream();

    std::string path_;
    SF_INFO info_{};
    std::unique_ptr<MendedHeader> mended_;  // outlives file_, which reads through it
    SNDFILE* file_ = nullptr;
    std::unique_ptr<FlacStream> flac_;
    int fd_ = -1;  // a FIFO the reader opened itself
    bool seekable_ = true;
    bool streamMended_ = false;  // standard input read on as raw samples past the WAV header
    bool cutShort_ = false;
    std::int64_t unparsedTail_ = 0;
    SoundStrings strings_;
    CarriedMetadata carried_;
};

struct SoundFormat {
    int format = 0;  // libsndfile's container | encoding | byte order
    int channels = 0;
    int sampleRate = 0;
    bool rf64MayBecomeWav = false;  // see widenForLength
    std::optional<double> quality;  // 0 (smallest) to 1 (best), for the lossy codecs
    SoundStrings strings;           // copied where the container holds them
    CarriedMetadata carried;        // likewise
};

class SoundWriter {
public:
    // Creates the file (the caller gives a temporary name; see AtomicOutput), or writes through
    // what `path` is when it is no regular file (`-`, a FIFO, a device). A WAV that cannot be
    // sought in is written as a stream, its sizes left at the "unknown" 0xFFFFFFFF. `shownPath`
    // names it in messages. Throws CliError.
    SoundWriter(const std::string& path, const std::string& shownPath, const SoundFormat& format);
    SoundWriter(const std::string& path, const std::string& shownPath, int format, int channels,
                int sampleRate)
        : SoundWriter(path, shownPath,
                      SoundFormat{format, channels, sampleRate, false, {}, {}, {}}) {}
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    void write(const float* interleaved, std::int64_t frames);  // throws CliError
    void close();                                               // throws CliError
    // Samples clipped so far to the integer encoding's range (0 for float data).
    std::int64_t clipped() const { return clipped_; }

private:
    void open();  // throws CliError

    std::string path_;
    std::string shownPath_;
    SoundFormat format_;
    int fd_ = -1;  // a FIFO or device the writer opened itself
    std::unique_ptr<StreamOutput> stream_;
    int bits_;  // integerBits of the format
    SNDFILE* file_ = nullptr;
    std::int64_t written_ = 0;
    std::int64_t clipped_ = 0;
    std::vector<std::int16_t> shorts_;
    std::vector<std::int32_t> ints_;
};

}  // namespace envcli
