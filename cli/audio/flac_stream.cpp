// FLAC read as it streams, through libFLAC's stream decoder, for pipes and FIFOs.
#include "cli/audio/flac_stream.h"

#include <FLAC/stream_decoder.h>
#include <sndfile.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/base/errors.h"

namespace envcli {

namespace {

// Decodes FLAC from a file descriptor, front to back, into interleaved float frames. The
// constructor drives the decoder through the metadata, which fills in channels, rate, depth,
// length and strings; read() then steps it on whenever decoded_ has been used up, and copies from
// there. The callbacks leave trouble in failure_ or readErrno_, and the code that drove the
// decoder checks both after each step and turns them into a CliError.
FLAC__StreamDecoder* decoderOf(void* decoder) { return static_cast<FLAC__StreamDecoder*>(decoder); }

// The Vorbis comment fields that libsndfile keeps as strings, as its own FLAC reader maps them.
int stringKindOf(const std::string& field) {
    static const std::pair<const char*, int> kinds[] = {{"TITLE", SF_STR_TITLE},
                                                        {"COPYRIGHT", SF_STR_COPYRIGHT},
                                                        {"SOFTWARE", SF_STR_SOFTWARE},
                                                        {"ARTIST", SF_STR_ARTIST},
                                                        {"COMMENT", SF_STR_COMMENT},
                                                        {"DATE", SF_STR_DATE},
                                                        {"ALBUM", SF_STR_ALBUM},
                                                        {"LICENSE", SF_STR_LICENSE},
                                                        {"TRACKNUMBER", SF_STR_TRACKNUMBER},
                                                        {"GENRE", SF_STR_GENRE}};
    for (const auto& [name, kind] : kinds) {
        // Vorbis field names are case-insensitive, so "title" and "Title" both match TITLE.
        if (::strcasecmp(field.c_str(), name) == 0) {
            return kind;
        }
    }
    // 0 is free to mean "no such field", since libsndfile's string kinds start at 1.
    return 0;
}

}  // namespace

// Nested in the class so that these plain functions, which libFLAC can call, reach the private
// fields; `client` is the `this` given at init.
struct FlacStream::Callbacks {
    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                              size_t* bytes, void* client) {
        auto& self = *static_cast<FlacStream*>(client);
        ssize_t got;
        do {
            got = ::read(self.fd_, buffer, *bytes);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            // Kept here because a later system call may change errno before fail() words the
            // message.
            self.readErrno_ = errno;
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        *bytes = static_cast<size_t>(got);
        // A short read from a pipe is normal and carries on; only 0 bytes means the end.
        return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                        : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const channels[], void* client) {
        auto& self = *static_cast<FlacStream*>(client);
        const unsigned count = frame->header.channels;
        const unsigned bits = frame->header.bits_per_sample;
        // The channel count is the stride of decoded_, and read() divides by channels_, so a frame
        // with another count cannot be mixed in. The depth limits keep the shift by bits - 1 below
        // within 0 to 31.
        if (static_cast<int>(count) != self.channels_ || bits == 0 || bits > 32) {
            self.failure_ = "a frame changes the stream's channels or depth";
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // Drop what was read, keep what was not.
        self.decoded_.erase(self.decoded_.begin(),
                            self.decoded_.begin() + static_cast<std::ptrdiff_t>(self.taken_));
        // taken_ indexes decoded_, so it must go back to 0 together with the erase. The two steps
        // also keep the buffer from growing with the stream.
        self.taken_ = 0;
        // Full scale is 2^(bits - 1): at 16 bits, -32768 becomes -1.0 and 16384 becomes 0.5. The
        // shift is done in 64 bits because 2^31, for 32-bit audio, does not fit an int.
        const float scale = 1.0f / static_cast<float>(std::int64_t{1} << (bits - 1));
        const std::size_t start = self.decoded_.size();
        self.decoded_.resize(start + std::size_t{frame->header.blocksize} * count);
        for (unsigned i = 0; i < frame->header.blocksize; ++i) {
            for (unsigned c = 0; c < count; ++c) {
                // libFLAC gives one array per channel; in stereo, sample 2 of channel 1 lands at
                // start + 5.
                self.decoded_[start + std::size_t{i} * count + c] =
                    static_cast<float>(channels[c][i]) * scale;
            }
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block,
                         void* client) {
        auto& self = *static_cast<FlacStream*>(client);
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
            const auto& info = block->data.stream_info;
            self.channels_ = static_cast<int>(info.channels);
            self.sampleRate_ = static_cast<int>(info.sample_rate);
            self.bits_ = static_cast<int>(info.bits_per_sample);
            // FLAC writes 0 for an unknown length. As -1 it switches off both length checks in
            // read().
            self.frames_ =
                info.total_samples == 0 ? -1 : static_cast<std::int64_t>(info.total_samples);
        } else if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            const auto& comments = block->data.vorbis_comment;
            for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
                const std::string entry(reinterpret_cast<const char*>(comments.comments[i].entry),
                                        comments.comments[i].length);
                const std::size_t equals = entry.find('=');
                if (equals == std::string::npos) {
                    continue;
                }
                // Split at the first '=', so "TITLE=a=b" gives the text "a=b". A repeated field
                // adds one entry each time.
                if (const int kind = stringKindOf(entry.substr(0, equals)); kind != 0) {
                    self.strings_.emplace_back(kind, entry.substr(equals + 1));
                }
            }
        }
    }

    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                      void* client) {
        auto& self = *static_cast<FlacStream*>(client);
        // The first error is kept, as later ones are often only its consequences. This callback
        // cannot stop the decoder, so decoding may go on until the caller looks at failure_.
        if (!self.failure_.empty()) {
            return;
        }
        switch (status) {
            case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC: self.failure_ = "lost sync"; break;
            case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
                self.failure_ = "a bad frame header";
                break;
            case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
                self.failure_ = "a frame's checksum does not match";
                break;
            default: self.failure_ = "a stream it cannot parse"; break;
        }
    }
};

FlacStream::FlacStream(int fd, const std::string& shownPath) : fd_(fd), shownPath_(shownPath) {
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr) {
        throw CliError(shownPath_ + ": cannot start the FLAC decoder");
    }
    // Owned before anything below can throw, so each failure from here on still frees the decoder.
    decoder_.reset(decoder);
    // libFLAC passes on only STREAMINFO unless asked, and takes such settings only before init.
    FLAC__stream_decoder_set_metadata_respond(decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    // The four null callbacks are seek, tell, length and eof: the input is only ever read
    // forwards.
    if (FLAC__stream_decoder_init_stream(
            decoder, Callbacks::read, nullptr, nullptr, nullptr, nullptr, Callbacks::write,
            Callbacks::metadata, Callbacks::error, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        throw CliError(shownPath_ + ": cannot start the FLAC decoder");
    }
    // libFLAC can return true after reporting an error through the callback, so the return value
    // alone is not enough.
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder) || !failure_.empty() ||
        readErrno_ != 0) {
        fail("not a FLAC stream that can be read");
    }
    // Both are still 0 when no STREAMINFO came. read() relies on channels_ not being 0.
    if (channels_ == 0 || sampleRate_ == 0) {
        throw CliError(shownPath_ + ": not a FLAC stream that can be read (no stream info)");
    }
}

FlacStream::~FlacStream() = default;

void FlacStream::DeleteDecoder::operator()(void* decoder) const {
    FLAC__stream_decoder_delete(decoderOf(decoder));
}

int FlacStream::format() const {
    // Depths between libsndfile's sizes go up to the next one: 12 bits gives PCM_16, 20 gives
    // PCM_24.
    const int depth = bits_ <= 8    ? SF_FORMAT_PCM_S8
                      : bits_ <= 16 ? SF_FORMAT_PCM_16
                      : bits_ <= 24 ? SF_FORMAT_PCM_24
                                    : SF_FORMAT_PCM_32;
    return SF_FORMAT_FLAC | depth;
}

// Always throws. A read error goes first, since it is the cause of whatever the decoder then
// complains of.
void FlacStream::fail(const std::string& why) {
    if (readErrno_ != 0) {
        throw CliError(shownPath_ + ": read error: " + std::strerror(readErrno_));
    }
    throw CliError(shownPath_ + ": " + why +
                   (failure_.empty() ? std::string() : " (" + failure_ + ")"));
}

std::int64_t FlacStream::read(float* interleaved, std::int64_t frames) {
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t wanted = static_cast<std::size_t>(frames) * channels;
    std::size_t given = 0;
    while (given < wanted) {
        // Decoding happens only once the buffer is used up. One step may yield no samples, so the
        // loop comes back here and checks again.
        if (taken_ == decoded_.size()) {
            const FLAC__StreamDecoderState state =
                FLAC__stream_decoder_get_state(decoderOf(decoder_.get()));
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM) {
                // delivered_ does not yet count this call, so its frames are added: with 1000
                // promised, 900 delivered and 100 stereo samples given, 950 is short and throws.
                if (frames_ >= 0 &&
                    delivered_ + static_cast<std::int64_t>(given / channels) < frames_) {
                    throw CliError(shownPath_ + ": the FLAC stream ends after " +
                                   std::to_string(delivered_ + given / channels) + " of the " +
                                   std::to_string(frames_) + " frames its header gives");
                }
                break;
            }
            if (!FLAC__stream_decoder_process_single(decoderOf(decoder_.get())) ||
                !failure_.empty() || readErrno_ != 0) {
                fail("a damaged or cut-short FLAC stream");
            }
            continue;
        }
        const std::size_t n = std::min(wanted - given, decoded_.size() - taken_);
        std::copy_n(decoded_.data() + taken_, n, interleaved + given);
        taken_ += n;
        given += n;
    }
    // decoded_ holds whole frames and `wanted` is a multiple of the channels, so this division
    // leaves no remainder.
    delivered_ += static_cast<std::int64_t>(given / channels);
    if (frames_ >= 0 && delivered_ > frames_) {
        throw CliError(shownPath_ + ": the FLAC stream holds more than the " +
                       std::to_string(frames_) + " frames its header gives");
    }
    return static_cast<std::int64_t>(given / channels);
}

}  // namespace envcli
