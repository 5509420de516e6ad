// Output formats that depend on the audio's length: WAV's sizes are 32-bit, and a length that
// libsndfile cannot tell (a piped compressed stream) is not taken for an enormous one.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "cli/audio_format.h"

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

// What may go down a pipe: containers written front to back. The tool's own writes to pipes
// are tested end to end with the output paths.
TEST(OutputFormat, StreamableContainers) {
    for (int format : {SF_FORMAT_AU | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                       SF_FORMAT_OGG | SF_FORMAT_VORBIS, SF_FORMAT_RAW | SF_FORMAT_FLOAT,
                       SF_FORMAT_IRCAM | SF_FORMAT_FLOAT}) {
        EXPECT_TRUE(envcli::canStream(format)) << envcli::describeFormat(format);
    }
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,
                       SF_FORMAT_RF64 | SF_FORMAT_FLOAT, SF_FORMAT_W64 | SF_FORMAT_PCM_16,
                       SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_CAF | SF_FORMAT_ALAC_16,
                       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}) {
        EXPECT_FALSE(envcli::canStream(format)) << envcli::describeFormat(format);
    }
}

}  // namespace
