// The audio engine on state and coefficients set directly in the effect object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/audio_float_environment.h"
#include "tests/support/envelopefilter_inspector.h"
#include "tests/support/fp_control.h"

namespace {

using Inspector = EnvelopeFilterInspector;
using Ladder = Inspector::Ladder;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kSmallestNormal = std::numeric_limits<float>::min();  // 2^-126

// Two channels of input and output for a whole run.
struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(std::size_t frames, float fill = 0.0f)
        : left(frames, fill), right(frames, fill) {}
};

void processReplacing(Inspector& in, Stereo& input, Stereo& output, std::size_t first,
                      std::size_t frames) {
    float* inputs[] = {input.left.data() + first, input.right.data() + first};
    float* outputs[] = {output.left.data() + first, output.right.data() + first};
    in.effect().processReplacing(inputs, outputs, static_cast<std::int32_t>(frames));
}

// `expected` as printed to six significant digits: within half a unit of the sixth digit.
void expectClose(float actual, float expected, const char* what, int frame) {
    const double digit =
        expected == 0.0f ? 1e-12 : std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - 5);
    EXPECT_NEAR(actual, expected, 0.5 * digit + 1e-9 * digit) << what << ", frame " << frame;
}

// feedbackGain 2, raise 0.5, decay 0.25, smoothedCutoff 0.25, entries 0 to 63 0.25 and the
// rest 0.75, both ladders silent.
void setUpWorkedExample(Inspector& in) {
    in.setCoefficients(2.0f, 0.5f, 0.25f);
    for (int i = 0; i < EnvelopeFilter::kTableSize; ++i) {
        in.setTableEntry(i, i < 64 ? 0.25f : 0.75f);
    }
    in.setSmoothedCutoff(0.25f);
    in.setLadder(Channel::left, Ladder{});
    in.setLadder(Channel::right, Ladder{});
}

TEST(AudioEngine, WorkedExampleFrameByFrame) {
    Stereo input(4);
    input.left = {1.0f, 0.0f, 0.0f, 0.0f};
    input.right = {0.0f, 0.5f, 0.0f, 0.0f};
    const float cutoffAfter[] = {0.5f, 0.625f, 0.53125f, 0.4609375f};
    const float leftOut[] = {0.0218831f, 0.0568832f, 0.0860203f, 0.0996278f};
    const float rightOut[] = {0.0f, 0.0267128f, 0.0807150f, 0.140404f};

    // processReplacing into buffers full of garbage, and process onto buffers holding 0.5.
    for (bool accumulate : {false, true}) {
        Inspector in;
        setUpWorkedExample(in);
        Stereo output(4, accumulate ? 0.5f : 1234.0f);
        for (int frame = 0; frame < 4; ++frame) {
            float* inputs[] = {&input.left[frame], &input.right[frame]};
            float* outputs[] = {&output.left[frame], &output.right[frame]};
            if (accumulate) {
                in.effect().process(inputs, outputs, 1);
            } else {
                in.effect().processReplacing(inputs, outputs, 1);
            }
            const float base = accumulate ? 0.5f : 0.0f;
            EXPECT_EQ(in.smoothedCutoff(), cutoffAfter[frame]) << "frame " << frame;
            expectClose(output.left[frame], base + leftOut[frame], "left", frame);
            expectClose(output.right[frame], base + rightOut[frame], "right", frame);

            if (frame == 0) {
                for (float member : in.ladder(Channel::left)) {
                    expectClose(member, 0.0218831f, "left ladder", frame);
                }
                EXPECT_EQ(in.ladder(Channel::right), Ladder{});
            }
            if (frame == 1) {
                const Ladder expected = {-0.00220123f, 0.0125699f, 0.0125699f, 0.0273410f,
                                         0.0273410f,   0.0421121f, 0.0421121f, 0.0568832f};
                const Ladder actual = in.ladder(Channel::left);
                for (int m = 0; m < 8; ++m) {
                    expectClose(actual[m], expected[m], "left ladder", frame);
                }
            }
        }
        if (!accumulate) {
            EXPECT_EQ(output.right[0], 0.0f);
        }
    }
}

// With entry i holding i/256 and both smoothing coefficients 1, the smoothed cutoff lands on the
// entry of the frame's level at once, and tells which index the level chose. A block of one
// frame and a block of four equal frames take the two ways through the engine's level step.
int indexChosen(float left, float right, int frames, int roundingMode = FE_TONEAREST) {
    Inspector in;
    in.setCoefficients(0.0f, 1.0f, 1.0f);
    for (int i = 0; i < EnvelopeFilter::kTableSize; ++i) {
        in.setTableEntry(i, i / 256.0f);
    }
    in.setSmoothedCutoff(0.5f);
    Stereo input(frames, left), output(frames);
    std::fill(input.right.begin(), input.right.end(), right);
    const int callerMode = std::fegetround();
    std::fesetround(roundingMode);
    processReplacing(in, input, output, 0, frames);
    std::fesetround(callerMode);
    return static_cast<int>(in.smoothedCutoff() * 256.0f);
}

TEST(AudioEngine, LevelChoosesTheTableEntry) {
    struct Case {
        float left, right;
        int index;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0},
        {0.5f, 0.0f, 64},
        {0.0f, -0.5f, 64},    // the magnitude of either channel
        {0.25f, -0.25f, 32},  // equal magnitudes
        {0.3f, 0.5f, 64},     // the larger one
        {1.0f, 0.0f, 127},    // full scale: 128 becomes 127
        {0.0f, -1.0f, 127},
        {2.0f, 0.0f, 127},         // louder still
        {0.98828125f, 0.0f, 126},  // 126.5: the even neighbour
        {0.98828131f, 0.0f, 127},  // just above
        {0.00390625f, 0.0f, 0},    // 0.5: the even neighbour
        {1.5f / 128.0f, 0.0f, 2},  // 1.5: the even neighbour
        {1e20f, 0.0f, 127},        // × 128 is far outside any integer
        {std::numeric_limits<float>::max(), 0.0f, 127},
        {kInf, 0.0f, 0},  // not a level: entry 0
        {0.0f, -kInf, 0},
        {kNaN, 0.5f, 0},   // left not a number: the level is the left one
        {0.5f, kNaN, 64},  // right not a number: the level is the left one
        {1e-40f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        for (int frames : {1, 4}) {
            EXPECT_EQ(indexChosen(c.left, c.right, frames), c.index)
                << c.left << ", " << c.right << " in " << frames;
        }
    }
}

TEST(AudioEngine, LevelIsRoundedInTheCallersRoundingMode) {
    for (int frames : {1, 4}) {
        EXPECT_EQ(indexChosen(0.00390625f, 0.0f, frames, FE_UPWARD), 1);
        EXPECT_EQ(indexChosen(1.9f / 128.0f, 0.0f, frames, FE_TOWARDZERO), 1);
        EXPECT_EQ(indexChosen(127.9f / 128.0f, 0.0f, frames, FE_TOWARDZERO), 127);
    }
}

TEST(AudioEngine, SmoothingRaisesOrDecaysTowardsTheEntry) {
    struct Case {
        float cutoff, target, raise, decay, after;
    };
    const Case cases[] = {
        {0.25f, 0.75f, 0.5f, 0.25f, 0.5f},    // above: raise
        {0.75f, 0.25f, 0.5f, 0.25f, 0.625f},  // below: decay
        {0.25f, 0.25f, kInf, 0.5f, 0.25f},    // equal: decay, and nothing moves
    };
    for (const Case& c : cases) {
        Inspector in;
        in.setCoefficients(0.0f, c.raise, c.decay);
        for (int i = 0; i < EnvelopeFilter::kTableSize; ++i) {
            in.setTableEntry(i, c.target);
        }
        in.setSmoothedCutoff(c.cutoff);
        Stereo input(1), output(1);
        processReplacing(in, input, output, 0, 1);
        EXPECT_EQ(in.smoothedCutoff(), c.after) << c.cutoff << " towards " << c.target;
    }
}

// A channel whose last output is at or below 2^-126, or not a number, ends the block silent,
// also after a block of no frames (and a negative count, which is taken as none).
TEST(AudioEngine, BlockEndSilencesChannelsThatHaveDecayed) {
    struct Case {
        float stage4Out;
        bool silenced;
    };
    const Case cases[] = {
        {kSmallestNormal, true},
        {-kSmallestNormal, true},
        {1e-40f, true},
        {kNaN, true},
        {0.0f, true},
        {2.0f * kSmallestNormal, false},
        {-0.5f, false},
    };
    for (const Case& c : cases) {
        for (std::int32_t frames : {0, -1}) {
            Inspector in;
            in.setSmoothedCutoff(0.3f);
            const Ladder ringing = {0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f, c.stage4Out};
            const Ladder loud = {0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f, 0.5f};
            in.setLadder(Channel::left, loud);
            in.setLadder(Channel::right, ringing);

            float untouched[] = {7.0f, 7.0f};
            float* buffers[] = {&untouched[0], &untouched[1]};
            in.effect().processReplacing(buffers, buffers, frames);

            EXPECT_EQ(untouched[0], 7.0f);
            EXPECT_EQ(untouched[1], 7.0f);
            EXPECT_EQ(in.smoothedCutoff(), 0.3f);
            EXPECT_EQ(in.ladder(Channel::left), loud);
            const Ladder right = in.ladder(Channel::right);
            if (c.silenced) {
                EXPECT_EQ(right, Ladder{}) << c.stage4Out << " after " << frames;
            } else {
                EXPECT_EQ(std::memcmp(&right, &ringing, sizeof right), 0) << c.stage4Out;
            }
        }
    }
}

// A product whose exact value lies just below 2^-126 but rounds to it (k × stage1Out here, the
// rest of the ladder silent) is 2^-126, as x86's flush-to-zero, which looks at the rounded value,
// and plain IEEE arithmetic both give; a flush that looks at the exact value (AArch64's FZ) gives
// 0. Both channels, both signs, all four stages pass it on.
TEST(AudioEngine, AProductThatRoundsUpTo2ToTheMinus126IsKept) {
    const float cutoff = 0x1.201e32p-9f;      // k = 1 − cutoff = 0x1.fedfe2p-1
    const float stage1Out = 0x1.00906p-126f;  // k × stage1Out = 2^-126 − 0.49 × 2^-151
    Inspector in;
    in.setCoefficients(0.0f, 0.5f, 0.5f);
    for (int i = 0; i < EnvelopeFilter::kTableSize; ++i) {
        in.setTableEntry(i, cutoff);
    }
    in.setSmoothedCutoff(cutoff);
    in.setLadder(Channel::left, Ladder{0.0f, stage1Out, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    in.setLadder(Channel::right, Ladder{0.0f, -stage1Out, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});

    Stereo input(1), output(1);
    processReplacing(in, input, output, 0, 1);
    EXPECT_EQ(output.left[0], kSmallestNormal);
    EXPECT_EQ(output.right[0], -kSmallestNormal);
}

TEST(AudioEngine, NotANumberStaysInItsChannelUntilTheBlockEnds) {
    Inspector in;
    const std::size_t frames = 256;
    Stereo input(2 * frames), output(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        input.left[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        input.right[i] = 0.5f * std::cos(0.03f * static_cast<float>(i));
    }
    input.right[10] = kNaN;
    processReplacing(in, input, output, 0, frames);

    for (std::size_t i = 10; i < frames; ++i) {
        ASSERT_TRUE(std::isnan(output.right[i])) << i;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        ASSERT_TRUE(std::isfinite(output.left[i])) << i;
    }
    EXPECT_TRUE(std::isfinite(in.smoothedCutoff()));
    EXPECT_EQ(in.ladder(Channel::right), Ladder{});

    // The next block starts clean: silence in, exactly silence out on that channel.
    processReplacing(in, input, output, frames, frames);
    for (std::size_t i = frames; i < 2 * frames; ++i) {
        ASSERT_EQ(output.right[i], 0.0f) << i;
    }
}

TEST(AudioEngine, EntriesAbove127AreNeverRead) {
    Inspector plain, scribbled;
    for (int i = 128; i < EnvelopeFilter::kTableSize; ++i) {
        scribbled.setTableEntry(i, kNaN);
    }
    const std::size_t frames = 512;
    Stereo input(frames), out1(frames), out2(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        input.left[i] = 3.0f * std::sin(0.01f * static_cast<float>(i));
        input.right[i] = (i % 3 == 0) ? 8.0f : -1.5f;
    }
    processReplacing(plain, input, out1, 0, frames);
    processReplacing(scribbled, input, out2, 0, frames);
    EXPECT_EQ(out1.left, out2.left);
    EXPECT_EQ(out1.right, out2.right);
}

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Where the float arithmetic runs on the x87 unit it really rounds to single precision inside an
// audio call, and to the caller's precision again after it; where it runs on SSE the x87 unit is
// left as the caller has it, and SSE flushes subnormal results only inside.
TEST(AudioFloatEnvironment, SetsItsModeForItsScopeOnly) {
    volatile long double one = 1.0L;
    volatile long double three = 3.0L;
    volatile float tiny = 1e-30f;
    volatile float small = 1e-10f;
    const long double callerThird = one / three;
    {
        const AudioFloatEnvironment audioCall;
        const long double third = one / three;
#if defined(__SSE_MATH__)
        EXPECT_EQ(third, callerThird);
        EXPECT_EQ(tiny * small, 0.0f);
#else
        EXPECT_EQ(third, static_cast<long double>(1.0f / 3.0f));
#endif
    }
    EXPECT_EQ(one / three, callerThird);
    EXPECT_NE(callerThird, static_cast<long double>(1.0f / 3.0f));  // the caller's is wider
    EXPECT_EQ(std::fpclassify(tiny * small), FP_SUBNORMAL);
}

}  // namespace
#endif

#if defined(__aarch64__) || defined(__arm__)
namespace {

// On ARM the audio call computes with IEEE subnormals, which the engine flushes in software: a
// caller's flush-to-zero (FPCR.FZ, FPSCR.FZ) is cleared inside the call and is the caller's again
// after it.
TEST(AudioFloatEnvironment, ClearsTheCallersFlushToZeroForItsScopeOnly) {
    volatile float tiny = 1e-30f;
    volatile float small = 1e-10f;
    const envtest::FpControl caller = envtest::readFpControl();
    envtest::writeFpControl(envtest::withFlushing(caller, envtest::kMxcsrFlushToZero));
    EXPECT_EQ(tiny * small, 0.0f);
    {
        const AudioFloatEnvironment audioCall;
        EXPECT_EQ(std::fpclassify(tiny * small), FP_SUBNORMAL);
    }
    EXPECT_EQ(tiny * small, 0.0f);
    envtest::writeFpControl(caller);
}

}  // namespace
#endif
