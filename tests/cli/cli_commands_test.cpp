// The tool's commands and errors as a user meets them: exit status, one-line messages, info's
// table and JSON, presets written by one run and read by the next.
#include "tests/cli/cli_support.h"

namespace {

using namespace clitest;

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
    friend void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }
};

class ToolErrors : public ToolTest, public ::testing::WithParamInterface<ErrorCase> {};

// Every refusal: a non-zero exit, one line that says what is wrong, and no output left behind.
TEST_P(ToolErrors, OneLineAndNothingWritten) {
    const ErrorCase& c = GetParam();
    writeAudio(path("in.wav"), testSignal(2000));
    Audio surround = testSignal(100, 1);
    surround.channels = 3;
    surround.samples.resize(300);
    writeAudio(path("surround.wav"), surround);
    std::ofstream(path("notes.txt")) << "not audio at all\n";
    const ToolRun run = tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("envfilter: error: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(files(), (std::vector<std::string>{"in.wav", "notes.txt", "surround.wav"}));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ToolErrors,
    ::testing::Values(
        ErrorCase{"MissingInput", {"render", "nothere.wav", "out.wav"}, 1,
                  "nothere.wav: No such file"},
        ErrorCase{"NotAudio", {"render", "notes.txt", "out.wav"}, 1, "not an audio format"},
        ErrorCase{"InputIsAFolder", {"render", ".", "out.wav"}, 1, "is a folder"},
        ErrorCase{"ThreeChannels", {"render", "surround.wav", "out.wav"}, 1,
                  "has 3 channels; the effect takes mono or stereo"},
        ErrorCase{"OutputFolderMissing", {"render", "in.wav", "no/such/out.wav"}, 1,
                  "does not exist"},
        ErrorCase{"OutputIsInput", {"render", "in.wav", "in.wav"}, 2, "is the input itself"},
        ErrorCase{"UnknownOption", {"render", "in.wav", "out.wav", "--blok", "3"}, 2, "--blok"},
        ErrorCase{"BlockZero", {"render", "in.wav", "out.wav", "--block", "0"}, 2, "--block"},
        ErrorCase{"OneFileOnly", {"render", "in.wav"}, 2, "IN OUT"},
        ErrorCase{"UnknownFormat", {"render", "in.wav", "out.wav", "--format", "mp3"}, 2,
                  "unknown --format 'mp3'"},
        ErrorCase{"FormatNotInContainer", {"render", "in.wav", "out.flac", "--format", "float"},
                  2, "cannot hold float"},
        ErrorCase{"UnknownParameter", {"render", "in.wav", "out.wav", "--set", "volume=1"}, 2,
                  "unknown parameter \"volume\""},
        ErrorCase{"ParameterIndexTooHigh", {"render", "in.wav", "out.wav", "--set", "6=0.5"}, 2,
                  "no parameter 6"},
        ErrorCase{"NotANumber", {"render", "in.wav", "out.wav", "--set", "0=loud"}, 2,
                  "\"loud\" is not a number"},
        ErrorCase{"NaN", {"render", "in.wav", "out.wav", "--set", "0=nan"}, 2, "not a number"},
        ErrorCase{"NoEquals", {"render", "in.wav", "out.wav", "--set", "0"}, 2, "NAME=VALUE"},
        ErrorCase{"OutOfRange", {"render", "in.wav", "out.wav", "--set", "0=1.5"}, 2,
                  "outside 0 to 1"},
        ErrorCase{"ProgramOutOfRange", {"render", "in.wav", "out.wav", "--program", "4"}, 2,
                  "program 4 does not exist"},
        ErrorCase{"MissingPreset", {"render", "in.wav", "out.wav", "--preset", "a.fxp"}, 1,
                  "a.fxp: cannot open"},
        ErrorCase{"PresetNotAPreset", {"render", "in.wav", "out.wav", "--preset", "notes.txt"},
                  1, "notes.txt: not a preset file"},
        ErrorCase{"PluginMissing", {"info", "--plugin", "nothere.so"}, 1,
                  "cannot load the plug-in"},
        ErrorCase{"PluginNotALibrary", {"info", "--plugin", "notes.txt"}, 1,
                  "cannot load the plug-in"},
        ErrorCase{"PlotInBatch", {"render", "-o", "out", "in.wav", "--plot", "p.png"}, 2,
                  "--plot"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// Installed, the tool finds the plug-in where VST plug-ins live: PREFIX/lib/vst.
TEST_F(ToolTest, InstalledToolFindsThePluginUnderLibVst) {
    fs::create_directories(path("prefix/bin"));
    fs::create_directories(path("prefix/lib/vst"));
    fs::copy_file(kTool, path("prefix/bin/envfilter"));
    fs::copy_file(kPlugin, path("prefix/lib/vst/EnvelopeFilter.so"));
    const ToolRun run = runTool({"info", "--json"}, dir, path("prefix/bin/envfilter").string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"plugin\": \"" + path("prefix/lib/vst/EnvelopeFilter.so").string()),
              std::string::npos)
        << run.out;

    fs::remove(path("prefix/lib/vst/EnvelopeFilter.so"));
    const ToolRun missing = runTool({"info"}, dir, path("prefix/bin/envfilter").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot load the plug-in"), std::string::npos) << missing.err;
}

TEST_F(ToolTest, OutOfRangeValuesPassWhenAllowed) {
    const ToolRun run =
        tool({"info", "--json", "--set", "0=1.5", "--set", "1=-0.25", "--allow-out-of-range"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"index\": 0, \"name\": \"Cutoff\", \"value\": 1.5,"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"value\": -0.25,"), std::string::npos) << run.out;
}

TEST_F(ToolTest, InfoShowsTheRecordProgramsAndParameters) {
    const ToolRun table = tool({"info"});
    ASSERT_EQ(table.status, 0) << table.err;
    for (const char* line : {"unique id   'ZBNQ' (0x5A424E51)\n", "inputs      2\n",
                             "outputs     2\n", "flags       CanMono CanReplacing\n",
                             "programs    4\n", "  *  0  Init.\n", "     3  Init.\n"}) {
        EXPECT_NE(table.out.find(line), std::string::npos) << line << "\n" << table.out;
    }
    const ToolRun json = tool({"info", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    for (const char* field :
         {"\"uniqueId\": \"ZBNQ\"", "\"uniqueIdNumber\": 1514294865",
          "\"flags\": [\"CanMono\", \"CanReplacing\"]", "\"currentProgram\": 0",
          "{\"index\": 3, \"name\": \"Init.\"}",
          "{\"index\": 4, \"name\": \"Raise time\", \"value\": 0.25,"}) {
        EXPECT_NE(json.out.find(field), std::string::npos) << field << "\n" << json.out;
    }
}

TEST_F(ToolTest, InfoTableIsAligned) {
    const ToolRun run = tool({"info", "--plugin", kProbe, "--set", "gain=0.125"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string table = run.out.substr(run.out.find("  index"));
    EXPECT_EQ(table,
              "  index  name        value  display  label\n"
              "      0  Gain        0.125\n"
              "      1  Raise time      0\n"
              "      2  Fail after      0\n");
}

TEST_F(ToolTest, ParametersByNameIgnoreCaseAndSeparators) {
    for (const std::string name : {"raise time", "Raise-Time", "RAISE_TIME", "1"}) {
        const ToolRun run = tool({"info", "--json", "--plugin", kProbe, "--set", name + "=0.375"});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_NE(run.out.find("\"name\": \"Raise time\", \"value\": 0.375,"), std::string::npos)
            << name << "\n" << run.out;
    }
}

TEST_F(ToolTest, PresetsRoundTripThroughFiles) {
    // A program: written after its settings, read into another program of a fresh instance.
    ASSERT_EQ(tool({"info", "--program", "1", "--set", "0=0.9", "--set", "5=0.05",
                    "--save-preset", "one.fxp"})
                  .status,
              0);
    EXPECT_EQ(fs::file_size(path("one.fxp")), 56u + 6u * 4u);
    const ToolRun program = tool({"info", "--json", "--program", "3", "--preset", "one.fxp"});
    ASSERT_EQ(program.status, 0) << program.err;
    EXPECT_NE(program.out.find("\"currentProgram\": 3"), std::string::npos) << program.out;
    EXPECT_NE(program.out.find("\"name\": \"Cutoff\", \"value\": 0.899999976,"),
              std::string::npos)
        << program.out;
    EXPECT_NE(program.out.find("\"name\": \"Decay time\", \"value\": 0.0500000007,"),
              std::string::npos)
        << program.out;

    // A bank: one program changed, all four written; --program picks from it when loaded.
    ASSERT_EQ(tool({"info", "--program", "2", "--set", "3=0.625", "--save-bank", "all.fxb"})
                  .status,
              0);
    EXPECT_EQ(fs::file_size(path("all.fxb")), 156u + 4u * 80u);
    const ToolRun two = tool({"info", "--json", "--bank", "all.fxb", "--program", "2"});
    EXPECT_NE(two.out.find("\"name\": \"Threshold\", \"value\": 0.625,"), std::string::npos)
        << two.out;
    const ToolRun zero = tool({"info", "--json", "--bank", "all.fxb"});
    EXPECT_NE(zero.out.find("\"currentProgram\": 0"), std::string::npos) << zero.out;
    EXPECT_NE(zero.out.find("\"name\": \"Threshold\", \"value\": 0.125,"), std::string::npos)
        << zero.out;

    // The saved program renders as its settings do.
    writeAudio(path("in.wav"), testSignal(5000));
    ASSERT_EQ(tool({"render", "in.wav", "a.wav", "--preset", "one.fxp"}).status, 0);
    ASSERT_EQ(tool({"render", "in.wav", "b.wav", "--set", "0=0.9", "--set", "5=0.05"}).status, 0);
    EXPECT_TRUE(sameSamples(readAudio(path("a.wav")), readAudio(path("b.wav"))));
}

TEST_F(ToolTest, PresetOfAnotherPluginIsRefused) {
    ASSERT_EQ(tool({"info", "--plugin", kProbe, "--save-preset", "probe.fxp", "--save-bank",
                    "probe.fxb"})
                  .status,
              0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", "--preset", "probe.fxp"},
          std::vector<std::string>{"info", "--bank", "probe.fxb"}}) {
        const ToolRun run = tool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("a preset of the plug-in 'PrbE', not of this one ('ZBNQ')"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(ToolTest, HelpForEveryCommandAndVersion) {
    for (const auto& [command, option] :
         std::vector<std::pair<std::string, std::string>>{{"render", "--block"},
                                                          {"render", "--save-bank"},
                                                          {"info", "--json"},
                                                          {"demo", "dir"}}) {
        const ToolRun run = tool({command, "--help"});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.out.find(option), std::string::npos) << command << "\n" << run.out;
    }
    const ToolRun version = tool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("envfilter ", 0), 0u) << version.out;
}

TEST_F(ToolTest, QuietRenderPrintsNothing) {
    writeAudio(path("in.wav"), testSignal(1000));
    const ToolRun loud = tool({"render", "in.wav", "out.wav"});
    EXPECT_NE(loud.err.find("wrote out.wav"), std::string::npos) << loud.err;
    const ToolRun quiet = tool({"render", "in.wav", "out2.wav", "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
}

}  // namespace
