// The tool's commands and errors as a user meets them: exit status, one-line messages, info's
// table and JSON, presets written by one run and read by the next.
#include "tests/cli/cli_support.h"
#include "tests/support/parameter_expectations.h"

namespace {

using namespace clitest;

// One row of the refusal table: the arguments of a run, and the exit status and text it must give.
// GoogleTest appends the name to the test's own name, so it has to be unique in the table and hold
// only letters, digits and underscores.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    // In the table, 2 goes with a command line that is refused as it is written, such as a bad
    // value or an option that does not fit. 1 goes with what turns up in the files, folders,
    // plug-ins or audio it names. A new row has to pick between the two, since the test compares
    // the status exactly.
    int status;
    // A part of the message, looked for anywhere in the error text. One command line may therefore
    // stand in two rows, as `--blok 3` does: once for the option's name and once for the pointer
    // to the command's help.
    std::string message;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name with a failure,
    // instead of dumping the bytes of the struct.
    friend void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }
};

// WithParamInterface adds only the parameter. TestWithParam would bring a second ::testing::Test
// base beside the one that ToolTest already has.
class ToolErrors : public ToolTest, public ::testing::WithParamInterface<ErrorCase> {};

// Every refusal: a non-zero exit, one line that says what is wrong, and no output left behind.
TEST_P(ToolErrors, OneLineAndNothingWritten) {
    const ErrorCase& c = GetParam();
    // Some rows lean on what this signal is: StereoIntoAMonoContainer needs it to be stereo, and
    // OpusAtCdRate needs a sample rate that Opus does not hold. Changing the signal would turn
    // those refusals into successful renders.
    writeAudio(path("in.wav"), testSignal(2000));
    Audio surround = testSignal(100, 1);
    // The mono signal of 100 frames is relabelled as three channels. The samples have to grow with
    // it to 100 * 3 = 300, because 100 samples do not divide into whole frames of three.
    surround.channels = 3;
    surround.samples.resize(300);
    writeAudio(path("surround.wav"), surround);
    // This one text file serves the rows that need a file of the wrong kind: as audio, as a preset
    // and as a plug-in library.
    std::ofstream(path("notes.txt")) << "not audio at all\n";
    const ToolRun run = tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    // With a start position of 0, rfind can match at index 0 only, so this asks whether the text
    // starts with the prefix.
    EXPECT_EQ(run.err.rfind("envfilter: error: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The three inputs made above are all that may remain. An out.wav left behind by a refused
    // render would appear as a further name and fail the comparison.
    EXPECT_EQ(files(), (std::vector<std::string>{"in.wav", "notes.txt", "surround.wav"}));
}

// Some rows need their exact values. ParameterIndexTooHigh is built from kParameterCount, the
// first index past the last parameter, so it follows when a parameter is added. In
// SetWithTwoValues the option takes only `cutoff=0.1`, which leaves `resonance=0.2` to count as a
// third file. QualityTooLarge uses 1e39, which a double holds but a float, ending near 3.4e38,
// does not. The rows with an empty string check that an option given without content is refused
// and not taken as absent.
INSTANTIATE_TEST_SUITE_P(
    Commands, ToolErrors,
    ::testing::Values(
        ErrorCase{
            "MissingInput", {"render", "nothere.wav", "out.wav"}, 1, "nothere.wav: No such file"},
        ErrorCase{"NotAudio", {"render", "notes.txt", "out.wav"}, 1, "not an audio format"},
        ErrorCase{"InputIsAFolder", {"render", ".", "out.wav"}, 1, "is a folder"},
        ErrorCase{"ThreeChannels",
                  {"render", "surround.wav", "out.wav"},
                  1,
                  "has 3 channels; the effect takes mono or stereo"},
        ErrorCase{
            "OutputFolderMissing", {"render", "in.wav", "no/such/out.wav"}, 1, "does not exist"},
        ErrorCase{"OutputIsInput", {"render", "in.wav", "in.wav"}, 2, "is the input itself"},
        ErrorCase{"UnknownOption", {"render", "in.wav", "out.wav", "--blok", "3"}, 2, "--blok"},
        ErrorCase{"UnknownOptionPointsToItsCommandsHelp",
                  {"render", "in.wav", "out.wav", "--blok", "3"},
                  2,
                  "(see envfilter render --help)"},
        ErrorCase{"UnknownInfoOption", {"info", "--jsn"}, 2, "(see envfilter info --help)"},
        ErrorCase{"BlockZero", {"render", "in.wav", "out.wav", "--block", "0"}, 2, "--block"},
        ErrorCase{"OneFileOnly", {"render", "in.wav"}, 2, "IN OUT"},
        ErrorCase{"UnknownFormat",
                  {"render", "in.wav", "out.wav", "--format", "mp4"},
                  2,
                  "unknown --format 'mp4'"},
        ErrorCase{"FormatNotInContainer",
                  {"render", "in.wav", "out.flac", "--format", "float"},
                  2,
                  "cannot hold float"},
        ErrorCase{"UnknownParameter",
                  {"render", "in.wav", "out.wav", "--set", "volume=1"},
                  2,
                  "unknown parameter \"volume\""},
        ErrorCase{
            "ParameterIndexTooHigh",
            {"render", "in.wav", "out.wav", "--set", std::to_string(kParameterCount) + "=0.5"},
            2,
            "no parameter " + std::to_string(kParameterCount)},
        ErrorCase{"NotANumber",
                  {"render", "in.wav", "out.wav", "--set", "0=loud"},
                  2,
                  "\"loud\" is not a number"},
        ErrorCase{"NaN", {"render", "in.wav", "out.wav", "--set", "0=nan"}, 2, "not a number"},
        ErrorCase{"NoEquals", {"render", "in.wav", "out.wav", "--set", "0"}, 2, "NAME=VALUE"},
        ErrorCase{
            "OutOfRange", {"render", "in.wav", "out.wav", "--set", "0=1.5"}, 2, "outside 0 to 1"},
        ErrorCase{"ProgramOutOfRange",
                  {"render", "in.wav", "out.wav", "--program", "4"},
                  2,
                  "program 4 does not exist"},
        ErrorCase{"MissingPreset",
                  {"render", "in.wav", "out.wav", "--preset", "a.fxp"},
                  1,
                  "a.fxp: cannot open"},
        ErrorCase{"PresetNotAPreset",
                  {"render", "in.wav", "out.wav", "--preset", "notes.txt"},
                  1,
                  "notes.txt: not a preset file"},
        ErrorCase{
            "PluginMissing", {"info", "--plugin", "nothere.so"}, 1, "cannot load the plug-in"},
        ErrorCase{
            "PluginNotALibrary", {"info", "--plugin", "notes.txt"}, 1, "cannot load the plug-in"},
        ErrorCase{"PlotInBatch", {"render", "-o", "out", "in.wav", "--plot", "p.png"}, 2, "--plot"},
        ErrorCase{"UnknownExtension",
                  {"render", "in.wav", "out.render"},
                  2,
                  "out.render: unknown extension '.render'; the tool writes .wav, .wave, .rf64"},
        ErrorCase{"UnknownExt",
                  {"render", "-o", "out", "in.wav", "--ext", "mp4"},
                  2,
                  "unknown extension '.mp4'; the tool writes .wav"},
        ErrorCase{"ExtAgainstTheName",
                  {"render", "in.wav", "out.wav", "--ext", "flac"},
                  2,
                  "out.wav: the name says .wav but --ext says .flac"},
        ErrorCase{"StereoIntoAMonoContainer",
                  {"render", "in.wav", "out.xi"},
                  1,
                  "out.xi: XI (FastTracker 2) cannot hold stereo audio"},
        ErrorCase{"OpusAtCdRate",
                  {"render", "in.wav", "out.opus"},
                  1,
                  "out.opus: Opus holds 8000, 12000, 16000, 24000 or 48000 Hz audio only"},
        ErrorCase{"QualityOfALosslessFile",
                  {"render", "in.wav", "out.flac", "--quality", "1"},
                  2,
                  "--quality is for Vorbis, Opus and MP3 outputs"},
        ErrorCase{"QualityOfALosslessBatch",
                  {"render", "-o", "out", "in.wav", "--ext", "flac", "--quality", "0.5"},
                  2,
                  "--quality is for Vorbis, Opus and MP3 outputs, not .flac files"},
        ErrorCase{"Mp3IntoWav",
                  {"render", "in.wav", "out.wav", "--format", "mp3"},
                  2,
                  "out.wav: WAV (Microsoft) cannot hold mp3 samples"},
        ErrorCase{"StandardInputInABatch",
                  {"render", "-o", "out", "in.wav", "-"},
                  2,
                  "-: standard input has no name to write under in a batch"},
        ErrorCase{"MixAboveOne",
                  {"render", "in.wav", "out.wav", "--mix", "1.5"},
                  2,
                  "--mix: 1.5 lies outside 0 to 1"},
        ErrorCase{"MixNaN",
                  {"render", "in.wav", "out.wav", "--mix", "nan"},
                  2,
                  "--mix: \"nan\" is not a number"},
        ErrorCase{"MixEmpty",
                  {"render", "in.wav", "out.wav", "--mix", ""},
                  2,
                  "--mix: \"\" is not a number"},
        ErrorCase{"Mp3QualityNaN",
                  {"render", "in.wav", "out.mp3", "--quality", "nan"},
                  2,
                  "--quality: \"nan\" is not a number"},
        ErrorCase{"OggQualityMinusNaN",
                  {"render", "in.wav", "out.ogg", "--quality", "-nan"},
                  2,
                  "--quality: \"-nan\" is not a number"},
        ErrorCase{"PlotAsSvg",
                  {"render", "in.wav", "out.wav", "--plot", "pic.svg"},
                  2,
                  "pic.svg: --plot draws a PNG; give it a name that ends in .png"},
        ErrorCase{"PlotWithoutExtension",
                  {"render", "in.wav", "out.wav", "--plot", "pic"},
                  2,
                  "pic: --plot draws a PNG"},
        ErrorCase{"ProgramSavedAsBank",
                  {"render", "in.wav", "out.wav", "--save-preset", "x.fxb"},
                  2,
                  "x.fxb: --save-preset writes one program (.fxp), and the name says .fxb"},
        ErrorCase{"BankSavedAsProgram",
                  {"info", "--save-bank", "x.FXP"},
                  2,
                  "x.FXP: --save-bank writes a bank of all programs (.fxb), and the name says "
                  ".fxp"},
        ErrorCase{"SetWithTwoValues",
                  {"render", "in.wav", "out.wav", "--set", "cutoff=0.1", "resonance=0.2"},
                  2,
                  "(got 3 files: in.wav, out.wav, resonance=0.2; --set takes one NAME=VALUE, so "
                  "give it again before resonance=0.2)"},
        ErrorCase{"EmptyFormat",
                  {"render", "in.wav", "out.wav", "--format", ""},
                  2,
                  "--format: is empty"},
        ErrorCase{"EmptyExt", {"render", "in.wav", "out.wav", "--ext", ""}, 2, "--ext: is empty"},
        ErrorCase{
            "EmptyPlot", {"render", "in.wav", "out.wav", "--plot", ""}, 2, "--plot: is empty"},
        ErrorCase{"EmptyPresetName", {"info", "--save-preset", ""}, 2, "--save-preset: is empty"},
        ErrorCase{"BlockNaN", {"render", "in.wav", "out.wav", "--block", "nan"}, 2, "--block"},
        ErrorCase{"JobsNaN", {"render", "-o", "out", "in.wav", "--jobs", "nan"}, 2, "--jobs"},
        ErrorCase{
            "ProgramNaN", {"render", "in.wav", "out.wav", "--program", "nan"}, 2, "--program"},
        ErrorCase{"QualityTooLarge",
                  {"render", "in.wav", "out.ogg", "--quality", "1e39"},
                  2,
                  "--quality: \"1e39\" is too large for a float"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// A peer plug-in the tool cannot render through (one input) still shows its record; render
// refuses it, saying why.
TEST_F(InfoCommand, ShowsTheRecordOfAMonoInputPeer) {
    ::setenv("ENVFILTER_PROBE_INPUTS", "1", 1);
    // The tool gets the variable through the environment it inherits from this process, so both
    // runs have to come before the unsetenv.
    const ToolRun info = tool({"info", "--json", "--plugin", kProbe});
    writeAudio(path("in.wav"), testSignal(100));
    const ToolRun render = tool({"render", "in.wav", "out.wav", "--plugin", kProbe});
    ::unsetenv("ENVFILTER_PROBE_INPUTS");
    // The checks wait until the variable is unset. A failing ASSERT returns from the test at once,
    // and the variable would otherwise stay set for later tests in the same process.
    ASSERT_EQ(info.status, 0) << info.err;
    // The default 0 makes a record without the field fail the comparison, where operator[] on the
    // const object would be undefined behaviour.
    EXPECT_EQ(infoJson(info).value("inputs", 0), 1);
    EXPECT_EQ(render.status, 1);
    EXPECT_NE(render.err.find("the effect has 1 input and 2 outputs; this tool renders through "
                              "stereo effects only (info shows any)"),
              std::string::npos)
        << render.err;
}

// Installed, the tool finds the plug-in where VST plug-ins live: PREFIX/lib/vst.
TEST_F(PluginLocation, InstalledToolFindsThePluginUnderLibVst) {
    // The layout of an installation is built inside the test's folder. The tool itself is copied
    // there too, because the search starts from where the running program lies.
    fs::create_directories(path("prefix/bin"));
    fs::create_directories(path("prefix/lib/vst"));
    fs::copy_file(kTool, path("prefix/bin/envfilter"));
    fs::copy_file(kPlugin, path("prefix/lib/vst/EnvelopeFilter.so"));
    // The copy is started and not kTool, and no --plugin is given, so the plug-in has to come from
    // the tool's own search.
    const ToolRun run = runTool({"info", "--json"}, dir, path("prefix/bin/envfilter").string());
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole path is compared: a plug-in picked up from the build tree would load just as well
    // but fail here.
    EXPECT_EQ(infoJson(run)["plugin"], path("prefix/lib/vst/EnvelopeFilter.so").string());

    // The folder prefix/bin never held a plug-in, so with this copy gone both places are empty.
    fs::remove(path("prefix/lib/vst/EnvelopeFilter.so"));
    // None in either place: both named, and the option that names another.
    const ToolRun missing = runTool({"info"}, dir, path("prefix/bin/envfilter").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(lineCount(missing.err), 1) << missing.err;
    for (const std::string& word :
         {path("prefix/bin/EnvelopeFilter.so").string(),
          path("prefix/lib/vst/EnvelopeFilter.so").string(), std::string("--plugin PATH")}) {
        EXPECT_NE(missing.err.find(word), std::string::npos) << word << "\n" << missing.err;
    }
}

TEST_F(Settings, OutOfRangeValuesPassWhenAllowed) {
    // The ErrorCase row OutOfRange shows `0=1.5` refused without the flag. Here one value lies
    // above 1 and one below 0, so both ends of the range are covered.
    const ToolRun run =
        tool({"info", "--json", "--set", "0=1.5", "--set", "1=-0.25", "--allow-out-of-range"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json info = infoJson(run);
    EXPECT_EQ(info["parameters"][0]["name"], "Cutoff");
    // The values have to come back unclamped. Both 1.5 and -0.25 are exact in binary, so comparing
    // them with == loses nothing to rounding.
    EXPECT_EQ(info["parameters"][0]["value"], 1.5);
    EXPECT_EQ(info["parameters"][1]["value"], -0.25);
}

TEST_F(InfoCommand, ShowsTheRecordProgramsAndParameters) {
    const ToolRun table = tool({"info"});
    ASSERT_EQ(table.status, 0) << table.err;
    // The line breaks at the ends pin where a line stops: extra text after `2` or `Init.` would
    // not match. The star marks the current program, which is 0 in a fresh instance.
    for (const char* line : {"unique id   'ZBNQ' (0x5A424E51)\n", "inputs      2\n",
                             "outputs     2\n", "flags       CanMono CanReplacing\n",
                             "programs    4\n", "  *  0  Init.\n", "     3  Init.\n"}) {
        EXPECT_NE(table.out.find(line), std::string::npos) << line << "\n" << table.out;
    }
    const ToolRun json = tool({"info", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json info = infoJson(json);
    EXPECT_EQ(info["uniqueId"], "ZBNQ");
    // The same id as a number, with the first letter in the highest byte: Z, B, N, Q are 0x5A,
    // 0x42, 0x4E, 0x51, and 0x5A424E51 is 1514294865.
    EXPECT_EQ(info["uniqueIdNumber"], 1514294865);
    // A braced list of plain strings becomes a JSON array, so the order of the flags counts. The
    // lists of pairs below, which start with a string, become objects, where order does not
    // matter.
    EXPECT_EQ(info["flags"], nlohmann::json({"CanMono", "CanReplacing"}));
    EXPECT_EQ(info["currentProgram"], 0);
    EXPECT_EQ(info["programs"][3], nlohmann::json({{"index", 3}, {"name", "Init."}}));
    EXPECT_EQ(info["parameters"][4]["index"], 4);
    EXPECT_EQ(info["parameters"][4]["name"], "Raise time");
    // The stored value and the port's default are the same setting on two scales: 1.0 + 0.25 *
    // (251.0 - 1.0) = 63.5 ms.
    EXPECT_EQ(info["parameters"][4]["value"], 0.25);
    EXPECT_EQ(info["parameters"][4]["lv2Port"], nlohmann::json({{"symbol", "raise_time"},
                                                                {"unit", "ms"},
                                                                {"minimum", 1.0},
                                                                {"maximum", 251.0},
                                                                {"default", 63.5}}));
}

// JSON by a JSON library: a path outside ASCII comes out as the same UTF-8 (it came out as
// "plug \u00c3\u00bc", each byte escaped on its own, before), and the output parses.
TEST_F(InfoCommand, JsonKeepsUtf8) {
    // The bytes are written as escapes, so the test does not depend on the encoding of the source
    // file. They form one two-byte and one three-byte UTF-8 character.
    const fs::path plugin = path("plug \xc3\xbc \xe2\x99\xab/EnvelopeFilter.so");
    fs::create_directories(plugin.parent_path());
    fs::copy_file(kPlugin, plugin);
    const ToolRun run = tool({"info", "--json", "--plugin", plugin.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(infoJson(run)["plugin"].get<std::string>(), plugin.string());
    EXPECT_NE(run.out.find("plug \xc3\xbc \xe2\x99\xab"), std::string::npos) << run.out;

    // A name from a preset file is bytes of no stated encoding: UTF-8 stays, the preset reader
    // turns a byte that is not UTF-8 into '?', and the JSON stays valid. (A plug-in's own texts
    // that are not UTF-8 would become U+FFFD in the JSON.) The program's name sits at byte 28 of
    // a .fxp.
    ASSERT_EQ(tool({"info", "--plugin", kProbe, "--save-preset", "p.fxp"}).status, 0);
    std::string preset = slurp(path("p.fxp"));
    // Five bytes replace five (0xFF, b, the two bytes of one character, d), so nothing behind the
    // name moves. The literal is split because a hex escape takes in all hex digits that follow:
    // `\xff` and `\xbc` would otherwise swallow the `b` and the `d`.
    preset.replace(28, 5,
                   "\xff"
                   "b\xc3\xbc"
                   "d");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the tool opens it.
    std::ofstream(path("p.fxp"), std::ios::binary) << preset;
    const ToolRun named = tool({"info", "--json", "--plugin", kProbe, "--preset", "p.fxp"});
    ASSERT_EQ(named.status, 0) << named.err;
    // The whole name is compared, so the probe's own name must not be longer than the five bytes
    // replaced, or its tail would show here.
    EXPECT_EQ(infoJson(named)["programs"][0]["name"],
              "?b\xc3\xbc"
              "d");
}

TEST_F(InfoCommand, TableIsAligned) {
    const ToolRun run = tool({"info", "--plugin", kProbe, "--set", "gain=0.125"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Whatever info prints before the table is cut off. If the heading is missing, find gives npos
    // and substr throws, which GoogleTest reports as a failure.
    const std::string table = run.out.substr(run.out.find("  index"));
    // The comparison runs to the end of the output. It thereby also checks that nothing follows
    // the table and that rows with no display or label text end right after the value, without
    // trailing spaces.
    EXPECT_EQ(table,
              "  index  name        value  display  label\n"
              "      0  Gain        0.125\n"
              "      1  Raise time      0\n"
              "      2  Fail after      0\n");
}

TEST_F(Settings, ParametersByNameIgnoreCaseAndSeparators) {
    // The last form is the index, which must reach the same parameter as the three spellings of
    // its name.
    for (const std::string name : {"raise time", "Raise-Time", "RAISE_TIME", "1"}) {
        const ToolRun run = tool({"info", "--json", "--plugin", kProbe, "--set", name + "=0.375"});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        // 0.375 is 3/8 and exact as a float, so the value can be compared directly as a double.
        EXPECT_EQ(jsonParameter(infoJson(run), "Raise time"), 0.375) << name;
    }
}

TEST_F(Presets, RoundTripThroughFiles) {
    // A program: written after its settings, read into another program of a fresh instance.
    ASSERT_EQ(tool({"info", "--program", "1", "--set", "0=0.9", "--set", "5=0.05", "--save-preset",
                    "one.fxp"})
                  .status,
              0);
    // A program file is a header of 56 bytes and a 4-byte float for each parameter: six
    // parameters, for example, would give 56 + 24 = 80 bytes.
    EXPECT_EQ(fs::file_size(path("one.fxp")), 56u + 4u * kParameterCount);
    // Saved from program 1 and loaded into program 3: the preset fills the selected program and
    // does not switch to the one it came from.
    const ToolRun program = tool({"info", "--json", "--program", "3", "--preset", "one.fxp"});
    ASSERT_EQ(program.status, 0) << program.err;
    const nlohmann::json programInfo = infoJson(program);
    EXPECT_EQ(programInfo["currentProgram"], 3);
    // 0.9 and 0.05 have no exact binary form, so the parsed double may differ from the stored
    // float in its last digits. Casting back to float removes that difference.
    EXPECT_EQ(static_cast<float>(jsonParameter(programInfo, "Cutoff")), 0.9f);
    EXPECT_EQ(static_cast<float>(jsonParameter(programInfo, "Decay time")), 0.05f);

    // A bank: one program changed, all four written; --program picks from it when loaded.
    ASSERT_EQ(tool({"info", "--program", "2", "--set", "3=0.625", "--save-bank", "all.fxb"}).status,
              0);
    // The bank has its own header of 156 bytes, then four complete program records, each with a
    // 56-byte header of its own. With six parameters that would be 156 + 4 * 80 = 476 bytes.
    EXPECT_EQ(fs::file_size(path("all.fxb")), 156u + 4u * (56u + 4u * kParameterCount));
    const ToolRun two = tool({"info", "--json", "--bank", "all.fxb", "--program", "2"});
    EXPECT_EQ(jsonParameter(infoJson(two), "Threshold"), 0.625);
    // Without --program the run stays on program 0, although the bank was saved with program 2
    // selected. Its threshold of 0.125 shows that the edit reached program 2 alone.
    const ToolRun zero = tool({"info", "--json", "--bank", "all.fxb"});
    EXPECT_EQ(infoJson(zero)["currentProgram"], 0);
    EXPECT_EQ(jsonParameter(infoJson(zero), "Threshold"), 0.125);

    // The saved program renders as its settings do.
    writeAudio(path("in.wav"), testSignal(5000));
    // The preset was saved from program 1, while the second render applies the two settings to
    // program 0. The files can agree only because both programs start from the same values in the
    // other parameters.
    ASSERT_EQ(tool({"render", "in.wav", "a.wav", "--preset", "one.fxp"}).status, 0);
    ASSERT_EQ(tool({"render", "in.wav", "b.wav", "--set", "0=0.9", "--set", "5=0.05"}).status, 0);
    EXPECT_TRUE(sameSamples(readAudio(path("a.wav")), readAudio(path("b.wav"))));
}

TEST_F(Presets, OfAnotherPluginAreRefused) {
    // One run writes both files from the probe plug-in, whose id differs from that of the default
    // plug-in used below.
    ASSERT_EQ(
        tool({"info", "--plugin", kProbe, "--save-preset", "probe.fxp", "--save-bank", "probe.fxb"})
            .status,
        0);
    // A program and a bank are loaded in separate runs, so that a refusal of the first cannot hide
    // a missing check on the second.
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

TEST_F(Commands, HelpForEveryCommandAndVersion) {
    for (const auto& [command, option] :
         std::vector<std::pair<std::string, std::string>>{{"render", "--block"},
                                                          {"render", "--save-bank"},
                                                          {"info", "--json"},
                                                          {"demo", "dir"}}) {
        const ToolRun run = tool({command, "--help"});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.out.find(option), std::string::npos) << command << "\n" << run.out;
        // The phrase `COMMAND --help` belongs to the general help, where it tells the user to ask
        // about a single command. It must not turn up in the help of a command, and the check
        // after the loop makes sure that the general help does have it.
        EXPECT_EQ(run.out.find("COMMAND --help"), std::string::npos) << command << "\n" << run.out;
    }
    EXPECT_NE(tool({"--help"}).out.find("COMMAND --help"), std::string::npos);
    const ToolRun version = tool({"--version"});
    EXPECT_EQ(version.status, 0);
    // Only the start is checked, so the test does not change with the version number.
    EXPECT_EQ(version.out.rfind("envfilter ", 0), 0u) << version.out;
}

TEST_F(RenderCommand, QuietPrintsNothing) {
    writeAudio(path("in.wav"), testSignal(1000));
    // The run without --quiet shows that a message is normally printed; without it, the empty
    // output below would prove little.
    const ToolRun loud = tool({"render", "in.wav", "out.wav"});
    EXPECT_NE(loud.err.find("wrote out.wav"), std::string::npos) << loud.err;
    const ToolRun quiet = tool({"render", "in.wav", "out2.wav", "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    // Both streams are joined, so a message on either one fails the test and is shown in the
    // failure.
    EXPECT_EQ(quiet.out + quiet.err, "");
}

}  // namespace
