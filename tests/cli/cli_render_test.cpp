// envfilter render, run as a user runs it: what it writes equals the plug-in driven directly
// through the host library, block for block, whatever the plug-in computes.
#include <csignal>

#include "tests/cli/cli_support.h"

namespace {

using namespace clitest;

// Generates sound, runs the tool on it in the fixture's folder and reads back the audio, messages,
// exit status and list of files. Two tables drive the first tests: one pairs the tool's options
// with the set-up hostRender needs for the same result, the other pairs input and output names
// with the format expected. The later tests cover sample codes, values that are not finite, a
// crash, replaced files, batches and pictures. Where samples are compared, the reference has to
// use the same plug-in, block size, program and parameters as the run, because the comparison is
// exact.
struct RenderCase {
    const char* name;
    std::string plugin;
    int channels;
    int sampleRate;
    int inputFormat;
    std::int64_t frames;
    std::vector<std::string> options;
    // Says in the host's terms what the options say in the tool's, and has to be kept in step by
    // hand: --block 100 --program 2 --set 0=0.9 is block 100, program 2 and the pair 0, 0.9. Left
    // empty, it stands for the defaults.
    HostSetup reference;
    friend void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }
};

// The fixture is already a GoogleTest class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class RenderMatchesHost : public ToolTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderMatchesHost, BlockForBlock) {
    const RenderCase& c = GetParam();
    Audio input = testSignal(c.frames, c.channels, c.sampleRate);
    // Set before writing, so that the 16-bit case stores rounded samples. The reference then has
    // to start from these and not from the generated ones.
    input.format = c.inputFormat;
    writeAudio(path("in.wav"), input);
    // What the file holds after its own encoding is what both renders see.
    const Audio stored = readAudio(path("in.wav"));

    // Output in float keeps the effect's samples as they are; an integer format would round them
    // and the exact comparison would fail.
    std::vector<std::string> args = {"render", "in.wav",   "out.wav", "--format",
                                     "float",  "--plugin", c.plugin};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = tool(args);
    ASSERT_EQ(run.status, 0) << run.err;

    HostSetup reference = c.reference;
    // The table names kPlugin in the reference even where the tool loads kProbe, so the plug-in is
    // taken from the case. Without this line the probe cases would be held against the wrong
    // effect.
    reference.plugin = c.plugin;
    const Audio rendered = readAudio(path("out.wav"));
    EXPECT_EQ(rendered.sampleRate, c.sampleRate);
    EXPECT_TRUE(sameSamples(hostRender(reference, stored), rendered));
    // The exact list also shows that no temporary file stays behind.
    EXPECT_EQ(files(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// libsndfile puts the container and the encoding in one number, joined with a bitwise or.
constexpr int kFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
constexpr int kPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Lengths that are no multiple of the block and span several of the tool's read chunks.
INSTANTIATE_TEST_SUITE_P(
    Render, RenderMatchesHost,
    ::testing::Values(RenderCase{"DefaultBlock", kPlugin, 2, 44100, kFloat, 20000, {}, {}},
                      RenderCase{
                          "ProgramAndParameters",
                          kPlugin,
                          2,
                          48000,
                          kFloat,
                          9001,
                          {"--block", "100", "--program", "2", "--set", "0=0.9", "--set", "4=0.1"},
                          {kPlugin, 100, 2, {{0, 0.9f}, {4, 0.1f}}}},
                      RenderCase{"MonoSixteenBit",
                                 kPlugin,
                                 1,
                                 44100,
                                 kPcm16,
                                 7000,
                                 {"--block", "64"},
                                 {kPlugin, 64, {}, {}}},
                      RenderCase{"ProbeStereo",
                                 kProbe,
                                 2,
                                 44100,
                                 kFloat,
                                 20000,
                                 {"--block", "333", "--program", "1", "--set", "gain=0.8"},
                                 {kPlugin, 333, 1, {{0, 0.8f}}}},
                      RenderCase{"ProbeMonoSingleFrames",
                                 kProbe,
                                 1,
                                 22050,
                                 kFloat,
                                 1500,
                                 {"--block", "1"},
                                 {kPlugin, 1, {}, {}}},
                      RenderCase{"ProbeBlockLargerThanAChunk",
                                 kProbe,
                                 2,
                                 96000,
                                 kFloat,
                                 25000,
                                 {"--block", "10000"},
                                 {kPlugin, 10000, {}, {}}},
                      RenderCase{"ProbeEmptyFile", kProbe, 2, 44100, kFloat, 0, {}, {}}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

// The file's format, kept or changed: the container follows OUT's name, the encoding --format.
struct FormatCase {
    const char* name;
    const char* input;
    int inputFormat;
    // The extension picks the container. Without one, the input's container is kept, as the last
    // case of the table shows.
    const char* output;
    std::vector<std::string> options;
    // Container and encoding together, compared as one number with what the written file reports.
    int expectedFormat;
    friend void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }
};

class RenderFormat : public ToolTest, public ::testing::WithParamInterface<FormatCase> {};

// Compares format, length, channels and rate but no samples, since the Vorbis case is lossy and
// could not match exactly.
TEST_P(RenderFormat, WritesTheChosenFormatAtFullLength) {
    const FormatCase& c = GetParam();
    Audio input = testSignal(5000, 2, 32000);
    input.format = c.inputFormat;
    writeAudio(path(c.input), input);
    std::vector<std::string> args = {"render", c.input, c.output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Audio out = readAudio(path(c.output));
    EXPECT_EQ(out.format, c.expectedFormat) << std::hex << out.format;
    EXPECT_EQ(out.frames(), 5000);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.sampleRate, 32000);
}

// FLAC stores integers only, so float input without a --format becomes 24-bit there. A 16-bit
// input keeps its 16 bits when only the container changes.
INSTANTIATE_TEST_SUITE_P(
    Render, RenderFormat,
    ::testing::Values(
        FormatCase{"SixteenBitKept", "in.wav", kPcm16, "out.wav", {}, kPcm16},
        FormatCase{"FlacKept",
                   "in.flac",
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                   "out.flac",
                   {},
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        FormatCase{"AiffKept",
                   "in.aiff",
                   SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                   "out.aiff",
                   {},
                   SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        FormatCase{"OggKept",
                   "in.ogg",
                   SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                   "out.ogg",
                   {},
                   SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        FormatCase{"FloatAsked",
                   "in.flac",
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                   "out.wav",
                   {"--format", "float"},
                   kFloat},
        FormatCase{
            "ContainerByName", "in.wav", kPcm16, "out.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        FormatCase{"FloatIntoFlacBecomesTwentyFourBit",
                   "in.wav",
                   kFloat,
                   "out.flac",
                   {},
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        FormatCase{"NoExtensionKeepsInputContainer", "in.wav", kPcm16, "out", {}, kPcm16}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// Integer output: the probe at gain 0.5 passes its left input unchanged, so 16-bit audio must
// come back code for code; at gain 1 it doubles it, and what passes full scale must clip, not wrap.
TEST_F(RenderCommand, SixteenBitAudioPassesCodeForCodeAndClips) {
    Audio input = testSignal(4000, 2, 44100);
    input.format = kPcm16;
    writeAudio(path("in.wav"), input);
    // Reads the samples as 16-bit integers, so that no conversion to float stands between the file
    // and the comparison.
    auto codes = [](const fs::path& file) {
        SF_INFO info{};
        // Zeroed because libsndfile wants the format field to be 0 when it opens a file for
        // reading.
        SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
        std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_short(sound, samples.data(), info.frames);
        sf_close(sound);
        return samples;
    };
    ASSERT_EQ(
        tool({"render", "in.wav", "unity.wav", "--plugin", kProbe, "--set", "gain=0.5"}).status, 0);
    ASSERT_EQ(
        tool({"render", "in.wav", "double.wav", "--plugin", kProbe, "--set", "gain=1"}).status, 0);
    const std::vector<short> in = codes(path("in.wav"));
    const std::vector<short> unity = codes(path("unity.wav"));
    const std::vector<short> doubled = codes(path("double.wav"));
    // Has to stop the test on a mismatch, as the loop indexes all the vectors by the input's
    // length.
    ASSERT_EQ(unity.size(), in.size());
    int clipped = 0;
    for (std::size_t frame = 1; frame < in.size() / 2; ++frame) {  // frame 0 carries a marker
        const short x = in[2 * frame];
        ASSERT_EQ(unity[2 * frame], x) << "frame " << frame;
        // An int, since twice a 16-bit code may not fit in 16 bits: 20000 becomes 40000 and must
        // be written as 32767, where wrapping would give -25536.
        const int twice = 2 * x;
        const int expected = std::clamp(twice, -32768, 32767);
        ASSERT_EQ(doubled[2 * frame], expected) << "frame " << frame;
        clipped += twice != expected;
    }
    // If no sample went past full scale, the loop would never have tested clipping.
    EXPECT_GT(clipped, 100);  // the signal's loud bursts did pass full scale
}

// An effect pushed past its range can give NaN and infinities. A float file keeps them; a 16-bit
// file cannot, and gets 0 and full scale rather than whatever a conversion makes of them. Either
// way the user is told.
TEST_F(NonFinite, OutputIsKeptInFloatAndTamedInIntegers) {
    Audio input = testSignal(2000, 2);
    // Silences 50 frames of the left channel, whose samples lie at the even indexes.
    for (std::int64_t frame = 100; frame < 150; ++frame) {
        input.samples[static_cast<std::size_t>(2 * frame)] = 0.0f;  // left: infinity times 0
    }
    input.format = kPcm16;
    writeAudio(path("in.wav"), input);
    // The probe multiplies by twice its gain, and 2 * 3e38 is beyond the largest float, about
    // 3.4e38, so the factor is infinite. Such a gain needs --allow-out-of-range. The warnings
    // below are expected in spite of --quiet.
    const std::vector<std::string> blowUp = {
        "--plugin", kProbe, "--set", "gain=3e38", "--allow-out-of-range", "--quiet"};
    auto render = [&](const std::string& out, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"render", "in.wav", out};
        args.insert(args.end(), blowUp.begin(), blowUp.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return tool(args);
    };

    const ToolRun asFloat = render("float.wav", {"--format", "float"});
    ASSERT_EQ(asFloat.status, 0) << asFloat.err;
    // The file has 4000 samples in two channels; the count of 2000 is one channel's worth.
    EXPECT_NE(asFloat.err.find("envfilter: warning: float.wav: the effect gave 2000 samples"),
              std::string::npos)
        << asFloat.err;
    const Audio floats = readAudio(path("float.wav"));
    // Frame 120 lies in the silenced stretch, where infinity times 0 gives NaN; frame 500 lies
    // outside it.
    EXPECT_TRUE(std::isnan(floats.at(120, 0)));
    EXPECT_TRUE(std::isinf(floats.at(500, 0)));

    const ToolRun asCodes = render("codes.wav", {});
    ASSERT_EQ(asCodes.status, 0) << asCodes.err;
    EXPECT_NE(asCodes.err.find("written as 0 (NaN) and full scale"), std::string::npos)
        << asCodes.err;
    const Audio codes = readAudio(path("codes.wav"));
    // Read back from the file because a quiet sample may round to code 0 there, and it is the
    // stored 0 that decides between NaN and infinity.
    const Audio stored = readAudio(path("in.wav"));
    for (std::int64_t frame = 1; frame < 2000; ++frame) {
        const float left = codes.at(frame, 0);
        const float in = stored.at(frame, 0);
        // Silence gives NaN, written as 0. Otherwise the sign decides: the top code reads back as
        // 32767 / 32768, the bottom one as -1.
        const float expected = in == 0.0f ? 0.0f : (in > 0.0f ? 32767.0f : -32768.0f) / 32768.0f;
        ASSERT_EQ(left, expected) << "frame " << frame;
    }
}

// A plug-in that dies mid-render takes the tool with it; the output it was writing must not be
// left behind half-written, and an older file of that name stays as it was.
TEST_F(RenderCommand, CrashMidRenderLeavesNoPartialOutput) {
    writeAudio(path("in.wav"), testSignal(60000));
    // An older output of another length and channel count, so that any write to it would show.
    writeAudio(path("out.wav"), testSignal(10, 1));
    const std::string before = slurp(path("out.wav"));
    // The input has 60000 frames, so the failure comes about halfway, after more than a hundred
    // blocks of 256.
    const ToolRun run = tool({"render", "in.wav", "out.wav", "--plugin", kProbe, "--block", "256",
                              "--set", "fail after=0.03"});  // after 30000 frames
    // The shell's way of reporting a death by signal: 128 and the signal's number, which shows
    // that the tool did not end by itself.
    EXPECT_EQ(run.status, 128 + SIGABRT) << run.err;
    EXPECT_EQ(slurp(path("out.wav")), before);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST_F(RenderCommand, ReplacingTheInputTakesForce) {
    writeAudio(path("in.wav"), testSignal(3000));
    // Read before the runs, since the second one replaces the file that the reference needs.
    const Audio original = readAudio(path("in.wav"));
    // The same file under another spelling; comparing the two arguments as text would miss it.
    const ToolRun refused = tool({"render", "in.wav", "./in.wav"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("is the input itself"), std::string::npos) << refused.err;
    EXPECT_TRUE(sameSamples(original, readAudio(path("in.wav"))));

    ASSERT_EQ(tool({"render", "in.wav", "in.wav", "--force", "--plugin", kProbe}).status, 0);
    // The run gives no --block, so this also holds the tool to a default of 512 frames.
    EXPECT_TRUE(
        sameSamples(hostRender({kProbe, 512, {}, {}}, original), readAudio(path("in.wav"))));
    EXPECT_EQ(files(), (std::vector<std::string>{"in.wav"}));
}

TEST_F(Batch, RendersEachFileAsAloneUnderItsOwnName) {
    fs::create_directory(path("a"));
    // Lengths, channels and rates differ, and five files share three jobs, so at least one job
    // takes several. Anything carried over from one file to the next would change the samples.
    const std::vector<std::pair<std::string, Audio>> inputs = {
        {"one.wav", testSignal(9000, 2)},   {"two.wav", testSignal(4000, 1)},
        {"a/three.wav", testSignal(12345)}, {"four.wav", testSignal(100, 2, 48000)},
        {"five.wav", testSignal(7000, 2)},
    };
    std::vector<std::string> args = {"render", "-o",    "rendered", "--jobs",  "3",  "--plugin",
                                     kProbe,   "--set", "gain=0.7", "--block", "128"};
    for (const auto& [name, audio] : inputs) {
        writeAudio(path(name), audio);
        args.push_back(name);
    }
    const ToolRun run = tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [name, audio] : inputs) {
        // Only the file's own name is kept: a/three.wav ends up as rendered/three.wav.
        const fs::path output = path("rendered") / fs::path(name).filename();
        ASSERT_TRUE(fs::exists(output)) << output;
        // The reference takes the sound from memory and does not read it back, so this relies on
        // writeAudio storing it without loss.
        EXPECT_TRUE(
            sameSamples(hostRender({kProbe, 128, {}, {{0, 0.7f}}}, audio), readAudio(output)))
            << name;
    }
    // Counts the folder's entries, so leftovers beside the five outputs would be noticed.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("rendered")), fs::directory_iterator()), 5);
}

TEST_F(Batch, GoesOnPastAFailedFileAndSaysSo) {
    writeAudio(path("good.wav"), testSignal(3000));
    std::ofstream(path("bad.wav")) << "not audio";
    // The good file comes last, after one that is not audio and one that does not exist, so it is
    // rendered only if the run carries on.
    const ToolRun run =
        tool({"render", "-o", "out", "bad.wav", "missing.wav", "good.wav", "--plugin", kProbe});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bad.wav: not an audio format"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("missing.wav: No such file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 of 3 files failed"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(path("out/good.wav")));
    EXPECT_FALSE(fs::exists(path("out/bad.wav")));
    // One entry means that the failed files left nothing behind, not even under a temporary name.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("out")), fs::directory_iterator()), 1);
}

TEST_F(Batch, RefusesTwoInputsThatWouldShareAnOutput) {
    fs::create_directory(path("x"));
    writeAudio(path("song.wav"), testSignal(100));
    writeAudio(path("x/song.wav"), testSignal(100));
    // Both inputs would become out/song.wav. Status 2 marks a refused command line, and not even
    // the first of the two is written.
    const ToolRun run = tool({"render", "-o", "out", "song.wav", "x/song.wav"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("same name"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(path("out/song.wav")));
}

// PNG: the signature, then the header chunk with width and height.
std::pair<std::uint32_t, std::uint32_t> pngSize(const fs::path& file) {
    const std::string bytes = slurp(file);
    // 24 bytes cover the 8 of the signature, the chunk's length and type, and the two numbers read
    // below. Anything else gives 0 by 0, which fails the callers' checks on size.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return {0, 0};
    }
    auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // High byte first: 00 00 03 20 is 3 * 256 + 32 = 800. The cast matters where char is
            // signed, as a byte of 80 or more would otherwise set all the higher bits.
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        }
        return value;
    };
    return {word(16), word(20)};
}

TEST_F(Picture, PlotDrawsAPictureBesideTheRender) {
    writeAudio(path("in.wav"), testSignal(30000, 1));
    const ToolRun run = tool({"render", "in.wav", "out.wav", "--plot", "picture.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto [width, height] = pngSize(path("picture.png"));
    // Lower bounds only, so the layout may change without breaking the test.
    EXPECT_GT(width, 800u);
    EXPECT_GT(height, 600u);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.wav", "out.wav", "picture.png"}));
}

TEST_F(DemoCommand, WritesThePhraseItsRenderAndThePicture) {
    const ToolRun run = tool({"demo", "show"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The command got a relative name; the folder is printed with its full path.
    EXPECT_NE(run.out.find((dir / "show").string()), std::string::npos) << run.out;
    const Audio dry = readAudio(path("show/demo-dry.wav"));
    EXPECT_EQ(dry.sampleRate, 44100);
    EXPECT_EQ(dry.channels, 2);
    // More than three seconds at 44100 frames a second, that is, over 132300 frames.
    EXPECT_GT(dry.frames(), 44100 * 3);
    // An empty set-up means the defaults, so the demo must render with these and store the result
    // without rounding.
    EXPECT_TRUE(sameSamples(hostRender({}, dry), readAudio(path("show/demo-wet.wav"))));
    EXPECT_GT(pngSize(path("show/demo.png")).first, 800u);
}

}  // namespace
