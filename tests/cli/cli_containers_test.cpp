// Containers: OUT's extension names the one written, for every extension libsndfile writes; the
// input's own container and sub-format are kept unless told otherwise; strings travel with the
// audio; batches can change the container; an unknown length is not taken for a huge one.
#include <cctype>
#include <map>
#include <tuple>

#include "tests/cli/cli_support.h"

namespace {

using namespace clitest;

constexpr int kPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

struct RoundTrip {
    const char* output;
    int channels;
    int sampleRate;
    std::vector<std::string> options;
    int format;     // what the file must read back as
    bool lossless;  // 16-bit codes come back as they went in
    friend void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.output; }
};

class ExtensionRoundTrip : public ToolTest, public ::testing::WithParamInterface<RoundTrip> {};

// A 16-bit WAV rendered through the probe (which passes its left input on unchanged) into each
// extension: the right container and encoding, the whole length, and for lossless encodings the
// same codes; lossy ones keep the signal recognisable.
TEST_P(ExtensionRoundTrip, WritesItsContainer) {
    const RoundTrip& c = GetParam();
    Audio input = testSignal(4999, c.channels, c.sampleRate);  // odd: pads show
    input.format = kPcm16;
    writeAudio(path("in.wav"), input);
    const Audio stored = readAudio(path("in.wav"));
    std::vector<std::string> args = {"render", "in.wav", c.output, "--plugin", kProbe, "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = tool(args);
    ASSERT_EQ(run.status, 0) << run.err;

    SF_INFO info{};
    if ((c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
        info = {0, c.sampleRate, c.channels, c.format, 0, 0};
    }
    SNDFILE* file = sf_open(path(c.output).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    EXPECT_EQ(info.format & ~SF_FORMAT_ENDMASK, c.format) << std::hex << info.format;
    EXPECT_EQ(info.frames, 4999);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.samplerate, c.sampleRate);
    ASSERT_EQ(static_cast<std::int64_t>(samples.size()), 4999 * c.channels);

    double difference = 0.0, level = 0.0;
    for (std::int64_t i = 1; i < 4999; ++i) {
        const float in = stored.at(i, 0);
        const float out = samples[static_cast<std::size_t>(i * c.channels)];
        if (c.lossless) {
            ASSERT_EQ(out, in) << "frame " << i;
        }
        difference += (out - in) * (out - in);
        level += in * in;
    }
    EXPECT_LT(difference, 0.25 * level);
}

constexpr int kS16 = SF_FORMAT_PCM_16;

INSTANTIATE_TEST_SUITE_P(
    Containers, ExtensionRoundTrip,
    ::testing::Values(
        RoundTrip{"out.wav", 2, 44100, {}, SF_FORMAT_WAV | kS16, true},
        RoundTrip{"out.wave", 1, 44100, {}, SF_FORMAT_WAV | kS16, true},
        RoundTrip{"out.rf64", 2, 44100, {}, SF_FORMAT_RF64 | kS16, true},
        RoundTrip{"out.w64", 2, 44100, {}, SF_FORMAT_W64 | kS16, true},
        RoundTrip{"out.aif", 2, 44100, {}, SF_FORMAT_AIFF | kS16, true},
        RoundTrip{"out.aiff", 1, 44100, {}, SF_FORMAT_AIFF | kS16, true},
        RoundTrip{"out.aifc", 2, 44100, {}, SF_FORMAT_AIFF | kS16, true},
        RoundTrip{"out.caf", 2, 44100, {}, SF_FORMAT_CAF | kS16, true},
        RoundTrip{"out.flac", 2, 44100, {}, SF_FORMAT_FLAC | kS16, true},
        RoundTrip{"out.ogg", 2, 44100, {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
        RoundTrip{"out.oga", 1, 44100, {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
        RoundTrip{"out.opus", 2, 48000, {}, SF_FORMAT_OGG | SF_FORMAT_OPUS, false},
        RoundTrip{"out.mp3", 2, 44100, {}, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
        RoundTrip{"out.au", 2, 44100, {}, SF_FORMAT_AU | kS16, true},
        RoundTrip{"out.snd", 1, 44100, {}, SF_FORMAT_AU | kS16, true},
        RoundTrip{"out.sf", 2, 44100, {}, SF_FORMAT_IRCAM | kS16, true},
        RoundTrip{"out.ircam", 2, 44100, {}, SF_FORMAT_IRCAM | kS16, true},
        RoundTrip{"out.sph", 2, 44100, {}, SF_FORMAT_NIST | kS16, true},
        RoundTrip{"out.nist", 1, 44100, {}, SF_FORMAT_NIST | kS16, true},
        RoundTrip{"out.voc", 2, 44100, {}, SF_FORMAT_VOC | kS16, true},
        RoundTrip{"out.paf", 2, 44100, {}, SF_FORMAT_PAF | kS16, true},
        RoundTrip{"out.pvf", 2, 44100, {}, SF_FORMAT_PVF | kS16, true},
        RoundTrip{"out.avr", 2, 44100, {}, SF_FORMAT_AVR | kS16, true},
        RoundTrip{"out.mat", 2, 44100, {}, SF_FORMAT_MAT5 | kS16, true},
        RoundTrip{"out.htk", 1, 8000, {}, SF_FORMAT_HTK | kS16, true},
        RoundTrip{"out.iff", 1, 44100, {}, SF_FORMAT_SVX | kS16, true},
        RoundTrip{"out.svx", 1, 44100, {}, SF_FORMAT_SVX | kS16, true},
        RoundTrip{"out.mpc", 1, 44100, {}, SF_FORMAT_MPC2K | kS16, true},
        RoundTrip{"out.xi", 1, 44100, {}, SF_FORMAT_XI | SF_FORMAT_DPCM_16, true},
        RoundTrip{"out.wve", 1, 8000, {}, SF_FORMAT_WVE | SF_FORMAT_ALAW, false},
        RoundTrip{"out.raw", 2, 44100, {}, SF_FORMAT_RAW | kS16, true},
        RoundTrip{"OUT.FLAC", 2, 44100, {}, SF_FORMAT_FLAC | kS16, true},
        RoundTrip{"out.ogg", 2, 48000, {"--format", "opus"}, SF_FORMAT_OGG | SF_FORMAT_OPUS, false},
        RoundTrip{
            "out.aiff", 1, 44100, {"--format", "u8"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, false},
        RoundTrip{
            "out.aiff", 1, 44100, {"--format", "ulaw"}, SF_FORMAT_AIFF | SF_FORMAT_ULAW, false},
        RoundTrip{
            "out.caf", 2, 44100, {"--format", "alac16"}, SF_FORMAT_CAF | SF_FORMAT_ALAC_16, true}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) {
        std::string name = info.param.output;
        for (const std::string& option : info.param.options) {
            name += "_" + option;
        }
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name + "_" + std::to_string(info.index);
    });

int runShell(const std::string& command) { return std::system(command.c_str()); }

// 8-bit into AIFF: AIFF's own signed 8-bit, which sox reads (u8 went into an AIFC form sox
// refuses), and an odd length reads back as it is (libsndfile counted the pad byte as a frame).
TEST_F(Containers, EightBitAiffOpensInSoxAtItsLength) {
    Audio input = testSignal(4999, 1);
    writeAudio(path("in.wav"), input);
    for (const char* encoding : {"u8", "s8", "alaw", "ulaw"}) {
        ASSERT_EQ(tool({"render", "in.wav", "out.aiff", "--format", encoding}).status, 0);
        EXPECT_EQ(readAudio(path("out.aiff")).frames(), 4999) << encoding;
        if (std::string(encoding).find("law") != std::string::npos) {
            continue;  // sox reads no companded AIFC
        }
        ASSERT_EQ(runShell("cd '" + dir.string() + "' && soxi -s out.aiff > frames.txt 2>&1"), 0)
            << encoding << ": " << slurp(path("frames.txt"));
        EXPECT_EQ(slurp(path("frames.txt")), "4999\n") << encoding;
    }
}

// Compressed inputs into plain containers: MP3 into WAV failed ("unsupported encoding"),
// since WAV was given MP3's encoding.
TEST_F(Containers, CompressedInputIntoAnotherContainer) {
    Audio mp3 = testSignal(44100, 2);
    mp3.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    writeAudio(path("in.mp3"), mp3);
    Audio alac = testSignal(3000, 2);
    alac.format = SF_FORMAT_CAF | SF_FORMAT_ALAC_24;
    writeAudio(path("in.caf"), alac);
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"in.mp3", "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"in.mp3", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in.caf", "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"in.caf", "out.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24},  // libsndfile's ALAC 24 fails
    };
    for (const auto& [in, out, format] : cases) {
        const ToolRun run = tool({"render", in, out, "--quiet"});
        ASSERT_EQ(run.status, 0) << in << " to " << out << ": " << run.err;
        const Audio written = readAudio(path(out));
        EXPECT_EQ(written.format, format) << in << " to " << out << std::hex << written.format;
        EXPECT_EQ(written.frames(), readAudio(path(in)).frames()) << in << " to " << out;
    }
}

// The input's container and sub-format stay unless OUT's extension names another family:
// WAVE_FORMAT_EXTENSIBLE came out as plain WAV.
TEST_F(Containers, InputKeepsItsOwnContainerWithinTheFamily) {
    const std::vector<std::tuple<int, std::string, int>> cases = {
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "out.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
        {SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "out.wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, "out.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, "out.aiff",
         SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE},
    };
    for (const auto& [inputFormat, output, expected] : cases) {
        Audio input = testSignal(3000, 2);
        input.format = inputFormat;
        const bool aiff = (inputFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
        const std::string in = aiff ? "in.aiff" : "in.wav";
        writeAudio(path(in), input);
        const ToolRun run = tool({"render", in, output, "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readAudio(path(output)).format, expected)
            << std::hex << inputFormat << " into " << output;
        fs::remove(path(in));
    }
}

// A piped Ogg file: libsndfile cannot tell its length, which is no reason for RF64 (a 3-second
// file came out as RF64). The result is a WAV of the whole length.
TEST_F(Containers, PipedInputOfUnknownLengthIsNotWidened) {
    Audio ogg = testSignal(3 * 44100, 2);
    ogg.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    writeAudio(path("in.ogg"), ogg);
    const std::int64_t frames = readAudio(path("in.ogg")).frames();
    for (const char* input : {"/dev/stdin", "-"}) {
        const std::string command = "cd '" + dir.string() + "' && cat in.ogg | " + kToolCommand +
                                    " render " + input + " out.wav --quiet 2> err.txt";
        ASSERT_EQ(runShell(command), 0) << slurp(path("err.txt"));
        const Audio out = readAudio(path("out.wav"));
        EXPECT_NE(out.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64) << input;
        EXPECT_EQ(out.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT) << input;
        EXPECT_EQ(out.frames(), frames) << input;
        ASSERT_EQ(runShell("cd '" + dir.string() + "' && soxi -s out.wav > frames.txt"), 0);
        EXPECT_EQ(slurp(path("frames.txt")), std::to_string(frames) + "\n") << input;
    }
}

// A file cut short (its header promises more than it holds) is read as far as it goes, with a
// warning: the render is the whole file's, up to where it ends.
TEST_F(Containers, FileCutShortIsReadAsFarAsItGoesWithAWarning) {
    for (const int container : {SF_FORMAT_WAV, SF_FORMAT_AIFF, SF_FORMAT_W64}) {
        Audio audio = testSignal(44100);
        audio.format = container | SF_FORMAT_PCM_16;
        writeAudio(path("whole.bin"), audio);
        const std::string bytes = slurp(path("whole.bin"));
        std::ofstream(path("cut.bin"), std::ios::binary) << bytes.substr(0, 100000);

        ASSERT_EQ(tool({"render", "whole.bin", "whole.wav", "-q", "--ext", "wav"}).status, 0);
        const ToolRun run = tool({"render", "cut.bin", "cut.wav", "-q", "--ext", "wav"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Audio cut = readAudio(path("cut.wav"));
        EXPECT_EQ(run.err,
                  "envfilter: warning: cut.bin: the header promises more audio than the "
                  "file holds (a file cut short?); read the " +
                      std::to_string(cut.frames()) + " frames that are there\n");
        EXPECT_GT(cut.frames(), 24000) << container;
        Audio whole = readAudio(path("whole.wav"));
        whole.samples.resize(cut.samples.size());
        EXPECT_TRUE(sameSamples(whole, cut)) << container;
    }
}

// A container that would hold another rate than the input's is refused, as Opus at 44.1 kHz is
// (the tool does not resample), before anything is written; at a rate it holds it is written.
TEST_F(Containers, RatesTheContainerCannotHoldAreRefused) {
    const struct {
        const char* output;
        int sampleRate;
        const char* encoding;
        int held;  // 0: written at the input's rate
    } cases[] = {
        {"out.wve", 44100, "", 8000},    {"out.wve", 8000, "", 0},
        {"out.xi", 48000, "", 44100},    {"out.xi", 44100, "", 0},
        {"out.iff", 96000, "", 30464},   {"out.iff", 48000, "", 0},
        {"out.mpc", 96000, "", 30464},   {"out.mpc", 44100, "", 0},
        {"out.htk", 48000, "", 48076},   {"out.htk", 16000, "", 0},
        {"out.voc", 44100, "u8", 45454}, {"out.voc", 44100, "pcm16", 0},
    };
    for (const auto& c : cases) {
        writeAudio(path("in.wav"), testSignal(c.sampleRate / 10, 1, c.sampleRate));
        std::vector<std::string> args = {"render", "in.wav", c.output, "-q"};
        if (*c.encoding != 0) {
            args.insert(args.end(), {"--format", c.encoding});
        }
        const ToolRun run = tool(args);
        const std::string what = std::string(c.output) + " at " + std::to_string(c.sampleRate);
        if (c.held == 0) {
            ASSERT_EQ(run.status, 0) << what << ": " << run.err;
            const Audio out = readAudio(path(c.output));
            EXPECT_EQ(out.sampleRate, c.sampleRate) << what;
            EXPECT_EQ(out.frames(), c.sampleRate / 10) << what;
            fs::remove(path(c.output));
            continue;
        }
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(std::string(c.output) + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("would hold " + std::to_string(c.held) +
                               " Hz audio, and the input "
                               "is " +
                               std::to_string(c.sampleRate) +
                               " Hz (the tool does not "
                               "resample)"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(path(c.output))) << what;
    }
}

// An input without audio gives a file of none that reads back (FLAC too, whose encoder writes
// nothing until it has samples), or, where the codec cannot make one (MP3, Opus), a refusal and
// no file.
TEST_F(Containers, EmptyInputGivesAValidEmptyFileOrARefusal) {
    writeAudio(path("empty.wav"), testSignal(0, 1, 48000));
    const struct {
        const char* output;
        bool written;
    } cases[] = {{"out.wav", true},  {"out.flac", true}, {"out.ogg", true},
                 {"out.aiff", true}, {"out.mp3", false}, {"out.opus", false}};
    for (const auto& c : cases) {
        const ToolRun run = tool({"render", "empty.wav", c.output, "-q"});
        if (!c.written) {
            EXPECT_EQ(run.status, 1) << c.output;
            EXPECT_EQ(run.err,
                      std::string("envfilter: error: ") + c.output +
                          ": the input holds no audio (0 frames), and " +
                          (c.output == std::string("out.mp3") ? "MPEG Layer III" : "Opus") +
                          " cannot make a file of none that can be read back; choose "
                          "another container\n");
            EXPECT_FALSE(fs::exists(path(c.output)));
            continue;
        }
        ASSERT_EQ(run.status, 0) << c.output << ": " << run.err;
        const ToolRun back = tool({"render", c.output, "back.wav", "-q"});
        EXPECT_EQ(back.status, 0) << c.output << ": " << back.err;
        EXPECT_EQ(readAudio(path("back.wav")).frames(), 0) << c.output;
        fs::remove(path("back.wav"));
    }
    EXPECT_EQ(runShell("cd '" + dir.string() + "' && sox out.flac -n 2>/dev/null"), 0);
}

// A WAV whose recorder never filled in its sizes (RIFF and data sizes 0) is read to its end, with
// a warning, as sox reads it: the render is that of the finished file, not an empty one; from a
// file or through a pipe.
TEST_F(Containers, UnfinishedWavIsReadToItsEndWithAWarning) {
    for (const int endian : {SF_ENDIAN_FILE, SF_ENDIAN_BIG}) {  // RIFF and RIFX
        Audio audio = testSignal(44100);
        audio.format = kPcm16 | endian;
        writeAudio(path("whole.wav"), audio);
        std::string bytes = slurp(path("whole.wav"));
        const std::size_t data = bytes.find("data");
        ASSERT_NE(data, std::string::npos);
        bytes.replace(4, 4, 4, '\0');
        bytes.replace(data + 4, 4, 4, '\0');
        std::ofstream(path("unfinished.wav"), std::ios::binary) << bytes;

        ASSERT_EQ(tool({"render", "whole.wav", "expected.wav", "-q"}).status, 0);
        const ToolRun run = tool({"render", "unfinished.wav", "out.wav", "-q"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err,
                  "envfilter: warning: unfinished.wav: the header says the file holds no "
                  "audio (a recording that was never finished?); read the 44100 frames "
                  "that follow it\n");
        EXPECT_TRUE(sameSamples(readAudio(path("expected.wav")), readAudio(path("out.wav"))));

        // Through a pipe, what follows the header is read on to the stream's end.
        ASSERT_EQ(runShell("cd '" + dir.string() + "' && cat unfinished.wav | " + kToolCommand +
                           " render - piped.wav -q 2> err.txt"),
                  0);
        EXPECT_NE(slurp(path("err.txt")).find("-: the header says the file holds no audio"),
                  std::string::npos);
        EXPECT_TRUE(sameSamples(readAudio(path("expected.wav")), readAudio(path("piped.wav"))));
    }
}

// libsndfile's strings go along where the output's container holds them.
TEST_F(Containers, StringsAreCopied) {
    Audio input = testSignal(2000, 2);
    input.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    {
        SF_INFO info{0, input.sampleRate, input.channels, input.format, 0, 0};
        SNDFILE* file = sf_open(path("in.flac").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_set_string(file, SF_STR_TITLE, "Tr\xc3\xa4umerei");
        sf_set_string(file, SF_STR_ARTIST, "Someone");
        sf_set_string(file, SF_STR_ALBUM, "Kinderszenen");
        sf_set_string(file, SF_STR_COMMENT, "take 2");
        sf_set_string(file, SF_STR_DATE, "1838");
        sf_writef_float(file, input.samples.data(), input.frames());
        sf_close(file);
    }
    auto strings = [&](const std::string& name) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path(name).c_str(), SFM_READ, &info);
        std::map<int, std::string> found;
        for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind) {
            if (const char* text = sf_get_string(file, kind)) {
                found[kind] = text;
            }
        }
        sf_close(file);
        return found;
    };
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"out.flac", {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_ALBUM, SF_STR_COMMENT, SF_STR_DATE}},
        {"out.ogg", {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_ALBUM, SF_STR_COMMENT, SF_STR_DATE}},
        {"out.wav", {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_ALBUM, SF_STR_COMMENT, SF_STR_DATE}},
        {"out.aiff", {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT}},
    };
    const auto original = strings("in.flac");
    for (const auto& [output, kinds] : cases) {
        ASSERT_EQ(tool({"render", "in.flac", output, "--quiet"}).status, 0) << output;
        const auto copied = strings(output);
        for (int kind : kinds) {
            ASSERT_TRUE(copied.count(kind)) << output << " lacks string " << kind;
            EXPECT_EQ(copied.at(kind), original.at(kind)) << output;
        }
    }
}

// A batch that changes the container: --ext flac writes DIR/NAME.flac for each NAME.*, and two
// inputs that would meet under one name are refused.
TEST_F(Containers, BatchChangesTheContainerWithExt) {
    Audio wav = testSignal(3000, 2);
    wav.format = kPcm16;
    writeAudio(path("one.wav"), wav);
    Audio aiff = testSignal(2000, 1);
    aiff.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
    writeAudio(path("two.aiff"), aiff);
    const ToolRun run =
        tool({"render", "-o", "out", "--ext", "flac", "one.wav", "two.aiff", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readAudio(path("out/one.flac")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(readAudio(path("out/two.flac")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    EXPECT_EQ(std::distance(fs::directory_iterator(path("out")), fs::directory_iterator()), 2);

    writeAudio(path("one.aiff"), aiff);
    const ToolRun clash = tool({"render", "-o", "again", "--ext", ".flac", "one.wav", "one.aiff"});
    EXPECT_EQ(clash.status, 2);
    EXPECT_NE(clash.err.find("again/one.flac"), std::string::npos) << clash.err;
    EXPECT_FALSE(fs::exists(path("again")));
}

// --quality sets libsndfile's compression level of the lossy codecs: more quality, more bytes.
TEST_F(Containers, QualityOfLossyOutputs) {
    Audio input = testSignal(48000 * 2, 2, 48000);
    writeAudio(path("in.wav"), input);
    for (const char* output : {"out.ogg", "out.opus", "out.mp3"}) {
        ASSERT_EQ(tool({"render", "in.wav", output, "--quality", "0", "--quiet"}).status, 0);
        const auto small = fs::file_size(path(output));
        ASSERT_EQ(tool({"render", "in.wav", output, "--quality", "1", "--quiet"}).status, 0);
        const auto large = fs::file_size(path(output));
        EXPECT_GT(large, small + small / 2) << output;
        EXPECT_EQ(readAudio(path(output)).frames(), input.frames()) << output;
    }
}

TEST_F(Containers, HelpListsExtensionsAndEncodings) {
    const ToolRun run = tool({"render", "--help"});
    ASSERT_EQ(run.status, 0);
    for (const char* word : {".flac", ".opus", ".mp3", ".caf", ".w64", "pcm24", "alac16", "u8",
                             "ulaw", "--mix", "--ext", "--quality"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word << "\n" << run.out;
    }
}

}  // namespace
