// Where a sound file's bytes go when the output is no regular file (standard output, a FIFO, a
// terminal, another device), and the header of a WAV written as a stream.
//
// libsndfile writes a stream without seeking only where it can tell that it writes a pipe (a
// FIFO or a socket): on a terminal it seeks back at the end to fill in sizes and fails. So a
// place that is neither a pipe nor seekable is fed through a pipe of our own, which a thread
// copies to it.
#pragma once

#include <string>
#include <thread>

namespace envcli {

class StreamOutput {
public:
    // `fd` (not owned) is the place; `shownPath` names it in messages. Throws CliError.
    StreamOutput(int fd, std::string shownPath);
    ~StreamOutput();  // stops the copying thread, if any, without a word
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    // The descriptor to write: the place itself, or the pipe the thread copies from.
    int fd() const { return relay_ >= 0 ? relay_ : fd_; }
    // Whether the place can be sought in (standard output sent to a file, /dev/null).
    bool seekable() const { return seekable_; }

    // Writes every byte (a header written ahead of libsndfile's). Throws CliError.
    void write(const std::string& bytes);
    // After the writer's last byte: everything copied to the place. Throws CliError with the
    // system's reason when the place took less.
    void finish();

private:
    void copy(int from);

    int fd_;
    std::string shownPath_;
    bool seekable_ = false;
    int relay_ = -1;  // the pipe's write end
    std::thread copier_;
    int copyErrno_ = 0;
};

// A WAV header for audio of unknown length, with both sizes at 0xFFFFFFFF, as recorders and sox
// write to pipes: libsndfile's container `format` (WAV, WAVEX or RF64) and encoding, as the
// plain WAV of that encoding. Empty when the encoding has no plain WAV form (see
// streamsAsWav).
std::string wavStreamHeader(int format, int channels, int sampleRate);

// Whether `format` is of the WAV family in an encoding that wavStreamHeader writes: 8-bit
// unsigned, 16, 24 and 32-bit PCM, float, double, mu-law, A-law.
bool streamsAsWav(int format);

// An AU header for audio of unknown length (0xFFFFFFFF), 28 bytes with an empty annotation, as
// sox writes to pipes (libsndfile's 24 bytes make sox warn): libsndfile's big-endian AU `format`
// in an encoding streamsAsAu takes; empty otherwise.
std::string auStreamHeader(int format, int channels, int sampleRate);

// Whether `format` is AU (big-endian) in an encoding that auStreamHeader writes: 8, 16, 24 and
// 32-bit PCM, float, double, mu-law, A-law.
bool streamsAsAu(int format);

// libsndfile's headerless format for the samples that follow such a header (WAV's or AU's).
int streamSamples(int format);

}  // namespace envcli
