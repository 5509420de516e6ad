// FLAC read as it streams, through libFLAC's stream decoder: libsndfile's FLAC reader seeks in its
// input, so it cannot read FLAC from a pipe or a FIFO.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/audio/sound_file.h"

namespace envcli {

class FlacStream {
public:
    // Decodes the stream's metadata from `fd` (not owned); `shownPath` names it in messages.
    // Throws CliError: not FLAC, a damaged header, a read error.
    FlacStream(int fd, const std::string& shownPath);
    ~FlacStream();
    FlacStream(const FlacStream&) = delete;
    FlacStream& operator=(const FlacStream&) = delete;

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // libsndfile's format of the same audio: FLAC and the PCM of its depth.
    int format() const;
    // The length the stream's header gives, or -1 when it leaves it open.
    std::int64_t frames() const { return frames_; }
    // Its Vorbis comments that libsndfile has strings for (TITLE, ARTIST...).
    const SoundStrings& strings() const { return strings_; }

    // Up to `frames` interleaved frames, scaled as libsndfile scales FLAC to float; 0 at the
    // end. Throws CliError when the stream is damaged, cannot be read, or ends before (or goes
    // on past) the length its header gives.
    std::int64_t read(float* interleaved, std::int64_t frames);

    // For the decoder's callbacks.
    struct Callbacks;

private:
    void fail(const std::string& why);

    struct DeleteDecoder {
        void operator()(void* decoder) const;
    };

    int fd_;
    std::string shownPath_;
    std::unique_ptr<void, DeleteDecoder> decoder_;  // gone however the constructor ends
    int channels_ = 0;
    int sampleRate_ = 0;
    int bits_ = 0;
    std::int64_t frames_ = -1;
    std::int64_t delivered_ = 0;  // frames read so far
    SoundStrings strings_;
    std::vector<float> decoded_;  // interleaved frames decoded and not yet read
    std::size_t taken_ = 0;       // samples of decoded_ already read
    std::string failure_;         // the first error a callback met
    int readErrno_ = 0;
};

}  // namespace envcli
