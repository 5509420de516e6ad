// The picture's grid when the audio's length is not known beforehand (a pipe): the same columns,
// in the same time, as when it is.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "cli/picture/panel.h"
#include "cli/picture/spectrogram.h"

namespace {

// The first column whose input peak passes half scale.
int firstLoudColumn(const envcli::SignalPicture& picture) {
    for (int c = 0; c < picture.columns(); ++c) {
        if (picture.inputPeak(c) > 0.5f) {
            return c;
        }
    }
    return -1;
}

TEST(SignalPicture, UnknownLengthSpreadsOverWhatCame) {
    // Silence with a loud tone from 60% to 70% of the way, fed in uneven chunks.
    for (std::int64_t frames : {5000LL, 64000LL, 64001LL, 1000000LL}) {
        envcli::SignalPicture known(frames, 44100);
        envcli::SignalPicture unknown(-1, 44100);
        std::vector<float> samples(7001);
        std::int64_t at = 0;
        while (at < frames) {
            const std::int64_t n = std::min<std::int64_t>(7001, frames - at);
            for (std::int64_t i = 0; i < n; ++i) {
                const double where = static_cast<double>(at + i) / static_cast<double>(frames);
                samples[static_cast<std::size_t>(i)] =
                    where >= 0.6 && where < 0.7 ? static_cast<float>(std::sin(0.1 * (at + i)))
                                                : 0.0f;
            }
            const envcli::StereoChunk chunk{samples.data(), samples.data(), samples.data(),
                                            samples.data(), n};
            known.add(chunk);
            unknown.add(chunk);
            at += n;
        }
        known.finish();
        unknown.finish();
        EXPECT_DOUBLE_EQ(unknown.seconds(), known.seconds()) << frames;
        EXPECT_NEAR(firstLoudColumn(unknown), firstLoudColumn(known), 4) << frames;
        EXPECT_NEAR(unknown.inputDb(650, 100), known.inputDb(650, 100), 3.0) << frames;
    }
}

// A header that claims far more than comes (a stream's "unknown" sizes): the picture ends where
// the audio ends, and spans what came.
TEST(SignalPicture, ClaimLongerThanTheAudioSpansWhatCame) {
    for (std::int64_t claimed : {88200LL, 1073741823LL, 4611686018427387903LL}) {
        envcli::SignalPicture picture(claimed, 44100);
        std::vector<float> samples(44100);
        for (std::size_t i = 22050; i < samples.size(); ++i) {
            samples[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
        }
        picture.add(envcli::StereoChunk{samples.data(), samples.data(), samples.data(),
                                        samples.data(), 44100});
        picture.finish();
        EXPECT_DOUBLE_EQ(picture.seconds(), 1.0) << claimed;
        if (claimed == 88200) {  // fine enough in time to place the tone at the half
            EXPECT_NEAR(firstLoudColumn(picture), 500, 4) << claimed;
        }
    }
}

// Time ticks for every span, from one frame to hours: a few, each text its own, the first at 0.
TEST(TimeAxis, TicksReadApartAtEverySpan) {
    struct Span {
        double seconds;
        const char* label;
        const char* second;  // the second tick's text
    };
    for (const Span& span :
         {Span{1.0 / 44100, "time (ms)", "0.005"}, Span{0.03, "time (ms)", "5"},
          Span{0.5, "time (ms)", "50"}, Span{6.5, "time (s)", "1"},
          Span{0.25 * 60, "time (s)", "2"}, Span{3600.0, "time (min:s)", "10:00"},
          Span{1e6, "time (min:s)", "3000:00"}}) {
        const envcli::TimeAxis axis = envcli::timeAxis(span.seconds);
        EXPECT_EQ(axis.label, span.label) << span.seconds;
        ASSERT_GE(axis.ticks.size(), 2u) << span.seconds;
        EXPECT_LE(axis.ticks.size(), 12u) << span.seconds;
        EXPECT_EQ(axis.ticks[0].first, 0.0);
        EXPECT_EQ(axis.ticks[1].second, span.second) << span.seconds;
        std::set<std::string> texts;
        for (const auto& [at, text] : axis.ticks) {
            EXPECT_LE(at, span.seconds * (1 + 1e-9)) << span.seconds;
            EXPECT_TRUE(texts.insert(text).second) << span.seconds << ": " << text << " twice";
        }
    }
    EXPECT_EQ(envcli::timeAxis(0.0).ticks.size(), 1u);  // no audio at all: one tick, no loop
}

}  // namespace
