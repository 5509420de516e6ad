// Output formats that depend on the audio's length: WAV's sizes are 32-bit.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "cli/audio_format.h"

namespace {

TEST(OutputFormat, WavPastFourGigabytesBecomesRf64) {
    constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const std::int64_t hours3 = 3LL * 3600 * 44100;  // 16-bit stereo: 1.9 GB; float: 3.8 GB
    const std::int64_t hours4 = 4LL * 3600 * 44100;  // 16-bit stereo: 2.5 GB; float: 5.1 GB
    EXPECT_EQ(envcli::widenForLength(kWav16, hours4, 2), kWav16);
    EXPECT_EQ(envcli::widenForLength(kWavFloat, hours3, 2), kWavFloat);
    EXPECT_EQ(envcli::widenForLength(kWavFloat, hours4, 2), SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ(envcli::widenForLength(kWav16, 2 * hours4, 2), SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    EXPECT_EQ(envcli::widenForLength(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 10 * hours4, 2),
              SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
}

}  // namespace
