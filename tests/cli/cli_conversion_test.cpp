// From the effect's floats to a file's samples: integers rounded to nearest (ties to even) and
// clipped in every integer encoding and container, mu-law and A-law clipped, --mix, and input
// that is not finite told apart from the effect's own.
#include "tests/cli/cli_support.h"

namespace {

using namespace clitest;

// Left: a tone and noise up to 1.6 times full scale (so that codes clip at both ends), then
// exact ties at every depth from 8 to 32 bits, -1.0 and values just inside full scale. The
// probe's default gain passes the left input on unchanged, so these reach the encoder as they
// are; the right channel is what the probe makes of both.
Audio conversionInput(int channels, int sampleRate) {
    Audio audio = testSignal(6000, channels, sampleRate);
    audio.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    for (std::int64_t i = 0; i < audio.frames(); ++i) {
        audio.samples[static_cast<std::size_t>(i * channels)] *= 1.6f;
    }
    std::size_t at = 3000;
    auto put = [&](double value) {
        audio.samples[at * static_cast<std::size_t>(channels)] = static_cast<float>(value);
        ++at;
    };
    for (int bits : {8, 12, 16, 20, 24, 32}) {
        for (int code = -40; code < 40; ++code) {
            put(std::ldexp(code + 0.5, 1 - bits));  // halfway between two codes
        }
    }
    for (double edge : {-1.0, -1.0 + 1e-9, 1.0, 1.0 - 1e-9, 0.99999, -0.99999, 3.5, -7.25}) {
        put(edge);
    }
    return audio;
}

struct IntegerCase {
    const char* name;
    const char* output;
    const char* encoding;
    int bits;
    int channels;
    int sampleRate = 44100;  // one the container holds
    friend void PrintTo(const IntegerCase& c, std::ostream* out) { *out << c.name; }
};

class IntegerOutput : public ToolTest, public ::testing::WithParamInterface<IntegerCase> {};

// Against the float render of the same settings: every code is the float rounded to nearest,
// ties to even, and clipped; so the mean error is 0 (rounding down made it -0.5 LSB, a DC
// offset) and the largest is half a step.
TEST_P(IntegerOutput, RoundsToNearestEvenAndClips) {
    const IntegerCase& c = GetParam();
    writeAudio(path("in.wav"), conversionInput(c.channels, c.sampleRate));
    const ToolRun reference =
        tool({"render", "in.wav", "float.wav", "--format", "float", "--plugin", kProbe});
    ASSERT_EQ(reference.status, 0) << reference.err;
    const ToolRun run =
        tool({"render", "in.wav", c.output, "--format", c.encoding, "--plugin", kProbe});
    ASSERT_EQ(run.status, 0) << run.err;

    const Audio expected = readAudio(path("float.wav"));
    SF_INFO info{};
    SNDFILE* file = sf_open(path(c.output).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(info.frames, expected.frames());
    std::vector<double> stored(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(file, stored.data(), info.frames);
    sf_close(file);

    const double scale = std::ldexp(1.0, c.bits - 1);
    double errorSum = 0.0, largest = 0.0;
    std::int64_t inRange = 0, ties = 0, clipped = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const double exact = static_cast<double>(expected.samples[i]) * scale;
        const double code = stored[i] * scale;
        ASSERT_EQ(code, std::floor(code)) << "sample " << i << " is no whole code";
        const double want = std::clamp(std::nearbyint(exact), -scale, scale - 1.0);
        ASSERT_EQ(code, want) << "sample " << i << " of " << exact << " LSB";
        if (exact >= -scale && exact <= scale - 1.0) {
            errorSum += code - exact;
            largest = std::max(largest, std::fabs(code - exact));
            ++inRange;
            if (exact - std::floor(exact) == 0.5) {
                ++ties;
                EXPECT_EQ(std::fmod(code, 2.0), 0.0) << "a tie at " << exact << " went odd";
            }
        } else {
            ++clipped;
        }
    }
    EXPECT_LT(std::fabs(errorSum / static_cast<double>(inRange)), 0.02) << "mean error, LSB";
    EXPECT_LE(largest, 0.5) << "largest error, LSB";
    EXPECT_GE(ties, 40);
    EXPECT_GT(clipped, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Conversion, IntegerOutput,
    ::testing::Values(IntegerCase{"WavU8", "out.wav", "u8", 8, 2},
                      IntegerCase{"WavPcm16", "out.wav", "pcm16", 16, 2},
                      IntegerCase{"WavPcm24", "out.wav", "pcm24", 24, 2},
                      IntegerCase{"WavPcm32", "out.wav", "pcm32", 32, 2},
                      IntegerCase{"W64Pcm16", "out.w64", "pcm16", 16, 2},
                      IntegerCase{"Rf64Pcm24", "out.rf64", "pcm24", 24, 2},
                      IntegerCase{"AiffS8", "out.aiff", "s8", 8, 2},
                      IntegerCase{"AiffU8", "out.aiff", "u8", 8, 1},
                      IntegerCase{"AiffPcm16", "out.aiff", "pcm16", 16, 2},
                      IntegerCase{"AiffPcm24", "out.aiff", "pcm24", 24, 2},
                      IntegerCase{"AiffPcm32", "out.aiff", "pcm32", 32, 2},
                      IntegerCase{"FlacS8", "out.flac", "s8", 8, 2},
                      IntegerCase{"FlacPcm16", "out.flac", "pcm16", 16, 2},
                      IntegerCase{"FlacPcm24", "out.flac", "pcm24", 24, 2},
                      IntegerCase{"CafPcm16", "out.caf", "pcm16", 16, 2},
                      IntegerCase{"CafPcm32", "out.caf", "pcm32", 32, 1},
                      IntegerCase{"CafAlac16", "out.caf", "alac16", 16, 2},
                      IntegerCase{"AuS8", "out.au", "s8", 8, 2},
                      IntegerCase{"AuPcm24", "out.au", "pcm24", 24, 2},
                      IntegerCase{"IrcamPcm32", "out.sf", "pcm32", 32, 2},
                      IntegerCase{"NistPcm16", "out.sph", "pcm16", 16, 2},
                      IntegerCase{"VocU8", "out.voc", "u8", 8, 2, 8000},
                      IntegerCase{"PafPcm24", "out.paf", "pcm24", 24, 2},
                      IntegerCase{"PvfPcm16", "out.pvf", "pcm16", 16, 2},
                      IntegerCase{"AvrU8", "out.avr", "u8", 8, 2},
                      IntegerCase{"MatPcm16", "out.mat", "pcm16", 16, 2},
                      IntegerCase{"HtkPcm16", "out.htk", "pcm16", 16, 1, 16000},
                      IntegerCase{"IffS8", "out.iff", "s8", 8, 1},
                      IntegerCase{"XiDpcm8", "out.xi", "dpcm8", 8, 1},
                      IntegerCase{"XiDpcm16", "out.xi", "dpcm16", 16, 1},
                      IntegerCase{"MpcPcm16", "out.mpc", "pcm16", 16, 1}),
    [](const ::testing::TestParamInfo<IntegerCase>& info) { return info.param.name; });

// mu-law and A-law take clipped 16-bit samples like every integer encoding: full-scale -1.0 is
// the loudest negative code (it was written as 0.0), and what passes full scale stays at the
// edge of its side (it wrapped to the other). Elsewhere the error is within the codec's step.
class CompandedOutput : public ToolTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CompandedOutput, IsClippedAtFullScale) {
    const std::string output = GetParam();
    writeAudio(path("in.wav"), conversionInput(1, 44100));
    for (const char* encoding : {"ulaw", "alaw"}) {
        const ToolRun run =
            tool({"render", "in.wav", output, "--format", encoding, "--plugin", kProbe, "--quiet"});
        ASSERT_EQ(run.status, 0) << encoding << ": " << run.err;
        const Audio in = readAudio(path("in.wav"));
        const Audio out = readAudio(path(output));
        ASSERT_EQ(out.frames(), in.frames()) << encoding;
        for (std::int64_t i = 1; i < in.frames(); ++i) {
            const float x = std::clamp(in.at(i, 0), -1.0f, 1.0f);
            ASSERT_NEAR(out.at(i, 0), x, 1.0 / 32)
                << encoding << " frame " << i << " of " << in.at(i, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Conversion, CompandedOutput,
                         ::testing::Values("out.wav", "out.aiff", "out.au", "out.caf", "out.w64"));

// --mix: 0 gives the input bit for bit, 1 the effect's output; between them the tool mixes in
// float, after the plug-in.
TEST_F(Mix, BlendsDryAndWetInFloat) {
    const Audio input = testSignal(5000);
    writeAudio(path("in.wav"), input);
    const Audio wet = hostRender({kProbe, 512, {}, {{0, 1.0f}}}, input);
    for (const float mix : {0.0f, 0.25f, 1.0f}) {
        const std::string text = mix == 0.25f ? "0.25" : mix == 0.0f ? "0" : "1";
        const ToolRun run = tool({"render", "in.wav", "out.wav", "--format", "float", "--plugin",
                                  kProbe, "--set", "gain=1", "--mix", text});
        ASSERT_EQ(run.status, 0) << run.err;
        Audio expected = wet;
        for (std::size_t i = 0; i < expected.samples.size(); ++i) {
            if (mix == 0.0f) {
                expected.samples[i] = input.samples[i];
            } else if (mix != 1.0f) {
                expected.samples[i] = input.samples[i] * (1.0f - mix) + wet.samples[i] * mix;
            }
        }
        EXPECT_TRUE(sameSamples(expected, readAudio(path("out.wav")))) << "--mix " << text;
    }
}

// NaN or infinities in the input file are the input's, and the warning says so; the effect is
// blamed only for what it made of finite input, and an infinity written as full scale is not
// counted again among the clipped samples.
TEST_F(NonFinite, InputIsNamedAsTheInputs) {
    Audio input = testSignal(3000);
    for (float& sample : input.samples) {
        sample *= 0.5f;  // nothing clips but the infinities, which are not counted as clipped
    }
    input.samples[1000] = std::nanf("");
    input.samples[1001] = INFINITY;
    input.samples[2001] = -INFINITY;
    writeAudio(path("in.wav"), input);
    const ToolRun run =
        tool({"render", "in.wav", "out.wav", "--format", "pcm16", "--plugin", kProbe, "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("envfilter: warning: in.wav: the input holds 3 samples that are not "
                            "numbers or infinite",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(run.err.find("the effect gave"), std::string::npos) << run.err;
}

}  // namespace

namespace {

using namespace clitest;

// Samples beyond an integer encoding's range are counted per output, as sox counts them: 1.5,
// -1.5 and 1.0 (whose code is one past the largest) clip; -1.0 and 0.25 do not. --mix 0 passes
// the input on bit for bit, and float keeps every sample.
TEST_F(RenderCommand, ClippedSamplesAreCountedPerOutput) {
    Audio loud = testSignal(100);
    std::fill(loud.samples.begin(), loud.samples.end(), 0.0f);
    const float edges[] = {1.5f, -1.5f, 1.0f, -1.0f, 0.25f};
    std::copy(std::begin(edges), std::end(edges), loud.samples.begin() + 40);
    writeAudio(path("loud.wav"), loud);
    writeAudio(path("quiet.wav"), testSignal(100));

    const struct {
        const char* output;
        const char* encoding;
        const char* clipped;  // null: no warning
    } cases[] = {
        {"out.wav", "pcm16", "out.wav: clipped 3 samples at full scale of Signed 16 bit PCM"},
        {"out.wav", "pcm24", "out.wav: clipped 3 samples at full scale of Signed 24 bit PCM"},
        {"out.wav", "u8", "out.wav: clipped 3 samples at full scale of Unsigned 8 bit PCM"},
        {"out.au", "ulaw", "out.au: clipped 3 samples at full scale of U-Law"},
        {"out.flac", "pcm16", "out.flac: clipped 3 samples"},
        {"out.wav", "float", nullptr},
    };
    for (const auto& c : cases) {
        const ToolRun run =
            tool({"render", "loud.wav", c.output, "--format", c.encoding, "--mix", "0", "-q"});
        ASSERT_EQ(run.status, 0) << run.err;
        if (c.clipped == nullptr) {
            EXPECT_EQ(run.err, "") << c.encoding;
            continue;
        }
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_EQ(run.err.rfind(std::string("envfilter: warning: ") + c.clipped, 0), 0u) << run.err;
    }

    const ToolRun batch = tool(
        {"render", "-o", "out", "loud.wav", "quiet.wav", "--mix", "0", "--format", "pcm16", "-q"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.err,
              "envfilter: warning: out/loud.wav: clipped 3 samples at full scale of "
              "Signed 16 bit PCM (--format float keeps them)\n");
}

}  // namespace
