// Output formats that depend on the audio's length: WAV's sizes are 32-bit, and a length that
// libsndfile cannot tell (a piped compressed stream) is not taken for an enormous one.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "cli/audio/audio_format.h"

namespace {

TEST(OutputFormat, WavPastFourGigabytesBecomesRf64) {
    constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const std::int64_t hours3 = 3LL * 3600 * 44100;  // 16-bit stereo: 1.9 GB; float: 3.8 GB
    const std::int64_t hours4 = 4LL * 3600 * 44100;  // 16-bit stereo: 2.5 GB; float: 5.1 GB
    auto format = [](int f, std::int64_t frames) {
        return envcli::widenForLength(f, frames, 2).format;
    };
    EXPECT_EQ(format(kWav16, hours4), kWav16);
    EXPECT_EQ(format(kWavFloat, hours3), kWavFloat);
    EXPECT_EQ(format(kWavFloat, hours4), SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ(format(kWav16, 2 * hours4), SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    EXPECT_EQ(format(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 10 * hours4),
              SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_FALSE(envcli::widenForLength(kWavFloat, hours4, 2).rf64MayBecomeWav);
}

// An unknown length is not a length: the file is written so that it ends up a WAV when it is
// small and RF64 only if it passes 4 GiB.
TEST(OutputFormat, UnknownLengthIsNotAHugeOne) {
    EXPECT_FALSE(envcli::lengthKnown(SF_COUNT_MAX));
    EXPECT_TRUE(envcli::lengthKnown(0));
    const envcli::SizedFormat sized =
        envcli::widenForLength(SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_COUNT_MAX, 2);
    EXPECT_EQ(sized.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    EXPECT_TRUE(sized.rf64MayBecomeWav);
    EXPECT_FALSE(envcli::widenForLength(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_COUNT_MAX, 2)
                     .rf64MayBecomeWav);
}

// Writes 1001 frames of `format` into a pipe, as the tool writes to `-` or a FIFO, and gives the
// frames that libsndfile reads back from what came out (-1: it refused to write).
std::int64_t framesThroughAPipe(int format) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        SF_INFO info{0, 8000, 1, format, 0, 0};
        SNDFILE* file = sf_open_fd(ends[1], SFM_WRITE, &info, SF_TRUE);
        if (file == nullptr) {
            ::_exit(3);
        }
        std::vector<float> samples(1001);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)) * 0.5);
        }
        sf_writef_float(file, samples.data(), 1001);
        ::_exit(sf_close(file) == 0 ? 0 : 4);
    }
    ::close(ends[1]);
    char name[] = "/tmp/envfilter-pipe-XXXXXX";
    const int copy = ::mkstemp(name);
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        if (::write(copy, buffer, static_cast<std::size_t>(got)) != got) {
            break;
        }
    }
    ::close(ends[0]);
    ::close(copy);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::int64_t frames = -1;
    SF_INFO info{0, 8000, 1, format, 0, 0};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        if (SNDFILE* file = sf_open(name, SFM_READ, &info)) {
            float block[256];
            frames = 0;
            for (sf_count_t got; (got = sf_readf_float(file, block, 256)) > 0;) {
                frames += got;
            }
            sf_close(file);
        }
    }
    ::unlink(name);
    return frames;
}

// What may go down a pipe, as libsndfile itself shows: a container canStream names must come
// through a pipe whole, and one it refuses must not (libsndfile refuses it, or the file read
// back is not the audio written: MP3 without its length tag is longer).
TEST(OutputFormat, StreamableContainersAreThoseThatSurviveAPipe) {
    for (int format : {SF_FORMAT_AU | SF_FORMAT_PCM_16,          SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                       SF_FORMAT_OGG | SF_FORMAT_VORBIS,         SF_FORMAT_OGG | SF_FORMAT_OPUS,
                       SF_FORMAT_RAW | SF_FORMAT_FLOAT,          SF_FORMAT_IRCAM | SF_FORMAT_FLOAT,
                       SF_FORMAT_AVR | SF_FORMAT_PCM_16,         SF_FORMAT_PVF | SF_FORMAT_PCM_16,
                       SF_FORMAT_PAF | SF_FORMAT_PCM_16,         SF_FORMAT_PAF | SF_FORMAT_PCM_24,
                       SF_FORMAT_MPC2K | SF_FORMAT_PCM_16,       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                       SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,        SF_FORMAT_RF64 | SF_FORMAT_FLOAT,
                       SF_FORMAT_W64 | SF_FORMAT_PCM_16,         SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                       SF_FORMAT_CAF | SF_FORMAT_ALAC_16,        SF_FORMAT_NIST | SF_FORMAT_PCM_16,
                       SF_FORMAT_VOC | SF_FORMAT_PCM_16,         SF_FORMAT_MAT5 | SF_FORMAT_PCM_16,
                       SF_FORMAT_HTK | SF_FORMAT_PCM_16,         SF_FORMAT_SVX | SF_FORMAT_PCM_16,
                       SF_FORMAT_XI | SF_FORMAT_DPCM_16,         SF_FORMAT_WVE | SF_FORMAT_ALAW,
                       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}) {
        const int container = format & SF_FORMAT_TYPEMASK;
        if (container == SF_FORMAT_FLAC || container == SF_FORMAT_WAV ||
            container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64) {
            continue;  // below
        }
        EXPECT_EQ(envcli::canStream(format), framesThroughAPipe(format) == 1001)
            << envcli::describeFormat(format);
    }
    // libsndfile reads its own FLAC back from a pipe whole, but its encoder writes the stream's
    // length and checksum back at the end, which on a pipe land after the audio: other decoders
    // lose sync there. FLAC is not written to a pipe.
    EXPECT_EQ(framesThroughAPipe(SF_FORMAT_FLAC | SF_FORMAT_PCM_24), 1001);
    EXPECT_FALSE(envcli::canStream(SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
    // libsndfile cannot write a WAV to a pipe; the tool writes the stream's header itself, its
    // sizes unknown, and the samples headerless after it (Outputs.WavStreamsWithItsSizesUnknown).
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,
                       SF_FORMAT_RF64 | SF_FORMAT_ULAW}) {
        EXPECT_EQ(framesThroughAPipe(format), -1) << envcli::describeFormat(format);
        EXPECT_TRUE(envcli::canStream(format)) << envcli::describeFormat(format);
    }
    EXPECT_FALSE(envcli::canStream(SF_FORMAT_WAV | SF_FORMAT_GSM610));
}

}  // namespace
