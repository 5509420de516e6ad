// Audio files through libsndfile, read and written as 32-bit float frames.
//
// Writing to an integer encoding scales by the format's full scale (2^15 for 16-bit, and so on),
// rounds to nearest (ties to even) and clips to the format's range rather than wrapping: a sample
// of 1.0 or more becomes the largest code, -1.0 or less the smallest. Reading an integer file
// divides by the same full scale, so integer audio that passes through unchanged comes back
// bit for bit. Float and double files keep every bit of the float result.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

namespace envcli {

class SoundReader {
public:
    // `-` reads standard input. Throws CliError: missing, unreadable, not audio, or more than
    // two channels.
    explicit SoundReader(const std::string& path);
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    const std::string& path() const { return path_; }
    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    int format() const { return info_.format; }
    // The length, or -1 when the file does not say (compressed audio through a pipe).
    std::int64_t frames() const {
        return info_.frames < 0 || info_.frames == SF_COUNT_MAX ? -1 : info_.frames;
    }

    // Up to `frames` interleaved frames; 0 at the end. Throws CliError on a read error.
    std::int64_t read(float* interleaved, std::int64_t frames);

private:
    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

class SoundWriter {
public:
    // Creates the file (the caller gives a temporary name; see AtomicOutput). `shownPath` names it
    // in messages. Throws CliError.
    SoundWriter(const std::string& path, const std::string& shownPath, int format, int channels,
                int sampleRate);
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    void write(const float* interleaved, std::int64_t frames);  // throws CliError
    void close();                                                // throws CliError

private:
    std::string shownPath_;
    SNDFILE* file_ = nullptr;
};

}  // namespace envcli
