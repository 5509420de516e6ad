// BypassCrossfade on its own: untouched wet output while enabled, the dry input bit for bit once
// bypassed, and the fade between them one step per sample frame, however the blocks fall.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "dsp/bypass_crossfade.h"
#include "tests/support/bits.h"

namespace {

using envtest::sameBits;

// Samples that arithmetic would change: subnormals (which a flush makes zeros), -0, a NaN with
// a payload, infinities, and ordinary values.
std::vector<float> awkwardSamples(std::size_t frames, float scale) {
    const float kinds[] = {
        std::numeric_limits<float>::denorm_min(), -1e-40f, -0.0f,  std::nanf("0x123"),
        std::numeric_limits<float>::infinity(),   0.25f,   -0.75f, 1e-38f};
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[i] = kinds[i % 8] * (i % 3 == 0 ? 1.0f : scale);
    }
    return samples;
}

// mix() over `frames` frames of two channels in blocks of `block`, dry and wet given.
void mixInBlocks(BypassCrossfade& fade, std::vector<float> (&dry)[2], std::vector<float> (&wet)[2],
                 std::size_t block) {
    for (std::size_t done = 0; done < wet[0].size(); done += block) {
        const std::size_t count = std::min(block, wet[0].size() - done);
        const float* d[2] = {dry[0].data() + done, dry[1].data() + done};
        float* w[2] = {wet[0].data() + done, wet[1].data() + done};
        fade.mix(d, w, 2, static_cast<std::uint32_t>(count));
    }
}

TEST(BypassCrossfade, TakesItsLengthFromTheRate) {
    struct Case {
        double rate;
        std::uint32_t frames;
    };
    const Case cases[] = {
        {48000, 480}, {44100, 441},      {22050, 221},
        {96000, 960}, {50, 1},           {0, 1},
        {-48000, 1},  {std::nan(""), 1}, {std::numeric_limits<double>::infinity(), 1u << 22}};
    for (const Case& c : cases) {
        BypassCrossfade fade;
        fade.setSampleRate(c.rate);
        EXPECT_EQ(fade.fadeFrames(), c.frames) << c.rate;
    }
    EXPECT_EQ(BypassCrossfade{}.fadeFrames(), 1u);
}

// The LV2 page states the length: the constant's, in milliseconds (native builds, which read the
// source tree).
#if defined(ENVFILTER_LV2_PAGE)
TEST(BypassCrossfade, TheDocumentedLengthIsTheConstant) {
    std::ifstream page(ENVFILTER_LV2_PAGE);
    std::stringstream text;
    text << page.rdbuf();
    const std::string stated =
        "over " + std::to_string(static_cast<int>(BypassCrossfade::kFadeSeconds * 1000.0)) +
        " ms (`BypassCrossfade::kFadeSeconds`";
    EXPECT_NE(text.str().find(stated), std::string::npos) << ENVFILTER_LV2_PAGE << ": " << stated;
    EXPECT_EQ(BypassCrossfade::kFadeSeconds * 1000.0,
              static_cast<int>(BypassCrossfade::kFadeSeconds * 1000.0));
}
#endif

// Enabled without a fade the wet output stays as it is; bypassed with the fade done it is the dry
// input, subnormals, -0 and NaNs included, in place too (dry and wet one buffer), and with
// flush-to-zero and denormals-are-zero set where the processor has them.
TEST(BypassCrossfade, EndsLeaveTheWetOutputOrCopyTheDryInputBitForBit) {
    const std::vector<float> dry[2] = {awkwardSamples(1000, 3.0f), awkwardSamples(1000, -2.0f)};
    const std::vector<float> wet[2] = {awkwardSamples(1000, 0.5f), awkwardSamples(1000, 7.0f)};
    for (bool bypassed : {false, true}) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(bypassed ? "bypassed" : "enabled") +
                         (inPlace ? ", in place" : ""));
            BypassCrossfade fade;
            fade.setSampleRate(48000);
            fade.reset(bypassed);
            EXPECT_EQ(fade.wetOnly(), !bypassed);
            std::vector<float> in[2] = {dry[0], dry[1]};
            std::vector<float> out[2] = {inPlace ? dry[0] : wet[0], inPlace ? dry[1] : wet[1]};
            std::vector<float>(&from)[2] = inPlace ? out : in;
#if defined(__SSE__)
            const unsigned int mxcsr = _mm_getcsr();
            _mm_setcsr(mxcsr | 0x8040u);  // flush-to-zero, denormals-are-zero
#endif
            mixInBlocks(fade, from, out, 333);
#if defined(__SSE__)
            _mm_setcsr(mxcsr);
#endif
            for (int c = 0; c < 2; ++c) {
                EXPECT_TRUE(sameBits(out[c], bypassed || inPlace ? dry[c] : wet[c]));
            }
        }
    }
}

// With a wet output of 0 and a dry input of 1 each output sample is the dry share itself: from
// the switch on, 1/N, 2/N, ... up to 1, then the dry input; back again from where it stands when
// switched in mid-fade; the same whatever the blocks.
TEST(BypassCrossfade, FadesOneStepAFrameAcrossBlocks) {
    BypassCrossfade reference;
    reference.setSampleRate(44100);
    const std::uint32_t n = reference.fadeFrames();
    const std::size_t switchBack = 2 * n + 100;   // bypassed at 0, enabled at 2n + 100
    const std::size_t turn = switchBack + n / 3;  // bypassed again in mid-fade
    const std::size_t frames = turn + 2 * n;
    std::vector<float> expected(frames);
    std::uint32_t position = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const bool bypassed = i < switchBack || i >= turn;
        position = bypassed ? std::min(position + 1, n) : position - (position > 0 ? 1 : 0);
        expected[i] = static_cast<float>(position) / static_cast<float>(n);
    }
    for (std::size_t block : {1u, 64u, 441u, 1000u}) {
        SCOPED_TRACE("block " + std::to_string(block));
        BypassCrossfade fade;
        fade.setSampleRate(44100);
        std::vector<float> dry[2] = {std::vector<float>(frames, 1.0f),
                                     std::vector<float>(frames, 1.0f)};
        std::vector<float> wet[2] = {std::vector<float>(frames, 0.0f),
                                     std::vector<float>(frames, 0.0f)};
        // The switches land between blocks, as a host's port changes do: blocks cut at them.
        for (std::size_t done = 0; done < frames;) {
            fade.setBypassed(done < switchBack || done >= turn);
            std::size_t end = std::min(done + block, frames);
            for (std::size_t at : {switchBack, turn}) {
                end = done < at && at < end ? at : end;
            }
            const float* d[2] = {dry[0].data() + done, dry[1].data() + done};
            float* w[2] = {wet[0].data() + done, wet[1].data() + done};
            fade.mix(d, w, 2, static_cast<std::uint32_t>(end - done));
            done = end;
        }
        EXPECT_TRUE(sameBits(wet[0], expected) && sameBits(wet[1], expected));
        EXPECT_FALSE(fade.wetOnly());
    }
}

// A fade's samples are the IEEE single-precision mix of the page's rule (a sample below 2^-100
// counts as 0, a result below 2^-126 is a zero of its sign), the same bits whether the processor
// flushes subnormal values or not, and on the x87 unit (which the test's own SSE arithmetic
// checks): samples from tiny to huge, and pairs that cancel.
TEST(BypassCrossfade, FadesToTheSameBitsInEveryBuild) {
    constexpr std::size_t kFrames = 480;
    std::vector<float> dry[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::vector<float> wet[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::uint32_t seed = 5;
    for (std::size_t i = 0; i < kFrames; ++i) {
        for (int c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const float mantissa = 1.0f + static_cast<float>(seed >> 9) * 0x1p-23f;
            const float d = std::ldexp(mantissa, -140 + static_cast<int>(seed % 170));
            dry[c][i] = (seed & 1) != 0 ? -d : d;
            // The wet sample: another value, or one that nearly cancels the dry one's share.
            wet[c][i] = i % 4 == 0 ? -dry[c][i] * (1.0f + 0x1p-20f) : std::ldexp(d, -13);
        }
    }
    const auto heard = [](float v) { return std::fabs(v) < 0x1p-100f ? 0.0f : v; };
    std::vector<float> expected[2] = {wet[0], wet[1]};
    for (std::size_t i = 0; i < kFrames - 1; ++i) {  // the last frame: all dry, copied
        const float dryShare = static_cast<float>(i + 1) / static_cast<float>(kFrames);
        const float wetShare = static_cast<float>(kFrames - i - 1) / static_cast<float>(kFrames);
        for (int c = 0; c < 2; ++c) {
            const float sum = heard(wet[c][i]) * wetShare + heard(dry[c][i]) * dryShare;
            expected[c][i] = std::fabs(sum) < 0x1p-126f ? std::copysign(0.0f, sum) : sum;
        }
    }
    expected[0][kFrames - 1] = dry[0][kFrames - 1];
    expected[1][kFrames - 1] = dry[1][kFrames - 1];
    for (bool flushing : {false, true}) {
        SCOPED_TRACE(flushing ? "flush-to-zero" : "no flush");
        BypassCrossfade fade;
        fade.setSampleRate(48000);
        fade.setBypassed(true);
        std::vector<float> out[2] = {wet[0], wet[1]};
#if defined(__SSE__)
        const unsigned int mxcsr = _mm_getcsr();
        _mm_setcsr(flushing ? mxcsr | 0x8040u : mxcsr & ~0x8040u);
#endif
        mixInBlocks(fade, dry, out, 100);
#if defined(__SSE__)
        _mm_setcsr(mxcsr);
#endif
        EXPECT_TRUE(sameBits(out[0], expected[0]) && sameBits(out[1], expected[1]));
    }
}

}  // namespace
