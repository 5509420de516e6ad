// A batch as a job runner drives it: inputs listed in a file or on standard input, a JSON line
// for each input, and a re-run with --no-clobber that tells what it kept from what failed.
#include "tests/cli/cli_support.h"

namespace {

using namespace clitest;

// The report's lines, parsed; a line that is not JSON fails the test.
std::vector<nlohmann::json> reportLines(const std::string& text) {
    // A bad line adds a non-fatal failure and is left out of the result, so the lines after it are
    // still parsed. An empty line counts as bad too, since it does not parse as JSON.
    std::vector<nlohmann::json> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        try {
            lines.push_back(nlohmann::json::parse(line));
        } catch (const nlohmann::json::exception& error) {
            ADD_FAILURE() << "not JSON: " << error.what() << ": " << line;
        }
    }
    return lines;
}

// Finds a line by its input, since the files of a parallel batch may end in another order than
// they were named. The pointer leads into the vector, so that must stay alive and unchanged while
// it is used. With no match the test is marked failed but goes on with null: assert on the result
// before reading through it.
const nlohmann::json* lineFor(const std::vector<nlohmann::json>& lines, const std::string& input) {
    for (const nlohmann::json& line : lines) {
        if (line.value("input", "") == input) {
            return &line;
        }
    }
    ADD_FAILURE() << "no line for " << input;
    return nullptr;
}

// Gives its tests a 3000-frame file, a 5000-frame mono one whose name holds a space, and a text
// file named like audio that has to fail. The report test checks these lengths, so change them
// together.
class JobRunner : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        writeAudio(path("one.wav"), testSignal(3000));
        writeAudio(path("two words.wav"), testSignal(5000, 1));
        std::ofstream(path("bad.wav")) << "not audio";
    }
};

// -n on a re-run: outputs already there are skipped, not failed; the batch fails only for what
// really failed, and exits 0 when nothing did.
TEST_F(JobRunner, RerunWithNoClobberSkipsWhatItKept) {
    const std::vector<std::string> batch = {"render", "-o", "out", "one.wav", "two words.wav",
                                            "--plugin", kProbe};
    ASSERT_EQ(tool(batch).status, 0);
    const std::string kept = slurp(path("out/one.wav"));
    writeAudio(path("one.wav"), testSignal(10));  // would change out/one.wav if rendered

    // The same command again, now with -n. The first run had to exit 0, or there would be no
    // outputs to keep.
    std::vector<std::string> rerun = batch;
    rerun.push_back("-n");
    const ToolRun clean = tool(rerun);
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_NE(clean.err.find("kept out/one.wav"), std::string::npos) << clean.err;
    EXPECT_NE(clean.err.find("0 of 2 files written, 2 skipped"), std::string::npos) << clean.err;
    EXPECT_EQ(clean.err.find("failed"), std::string::npos) << clean.err;
    EXPECT_EQ(slurp(path("out/one.wav")), kept);

    // There is no out/bad.wav, so -n has nothing to skip here and the file is tried. Three inputs
    // then give two skipped and one failed, and that one is enough for exit status 1.
    rerun.push_back("bad.wav");
    const ToolRun failing = tool(rerun);
    EXPECT_EQ(failing.status, 1);
    EXPECT_NE(failing.err.find("1 of 3 files failed, 2 skipped"), std::string::npos)
        << failing.err;
}

// libsndfile keeps a failed open's error in one place for the whole process: in a parallel
// batch each file still gets its own reason.
TEST_F(JobRunner, ParallelFailuresKeepTheirOwnReasons) {
    // Each round adds an unreadable, a good and a missing file next to each other, 600 inputs in
    // all for 32 jobs, so that opens with different outcomes overlap.
    std::vector<std::string> args = {"render", "-o", "out", "--jobs", "32", "--plugin", kProbe,
                                     "--quiet", "--report", "-"};
    for (int i = 0; i < 200; ++i) {
        const std::string bad = "bad" + std::to_string(i) + ".wav";
        std::ofstream(path(bad)) << "not audio " << i;
        const std::string good = "good" + std::to_string(i) + ".wav";
        writeAudio(path(good), testSignal(64, 1));
        args.push_back(bad);
        args.push_back(good);
        args.push_back("missing" + std::to_string(i) + ".wav");
    }
    const ToolRun run = tool(args);
    EXPECT_EQ(run.status, 1);
    for (const nlohmann::json& line : reportLines(run.out)) {
        const std::string input = line["input"];
        // The reason is looked for right behind the input's own name: bad7.wav needs "bad7.wav:
        // not an audio format", and missing7.wav needs "missing7.wav: No such file". A reason
        // taken from another file would not match. An empty string marks the good files.
        const std::string expected = input.rfind("bad", 0) == 0 ? ": not an audio format"
                                     : input.rfind("missing", 0) == 0 ? ": No such file"
                                                                      : "";
        if (expected.empty()) {
            EXPECT_EQ(line["status"], "ok") << line.dump();
        } else {
            EXPECT_NE(line["error"].get<std::string>().find(input + expected), std::string::npos)
                << line.dump();
        }
    }
    // libsndfile's text when no error is stored, which is what a job would report if another open
    // had reset the shared place before the reason was read.
    EXPECT_EQ(run.err.find("No Error"), std::string::npos) << run.err;
}

// The list is kept as exact bytes, separators included. PrintTo makes GoogleTest show a case by
// its name instead of dumping those bytes.
struct ListCase {
    const char* name;
    std::string list;
    std::vector<std::string> extra;  // options besides --files-from
    bool fromStandardInput;
    friend void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }
};

class FilesFrom : public JobRunner, public ::testing::WithParamInterface<ListCase> {};

// The listed inputs are rendered as if named on the command line: spaces, empty lines and the
// separator of each form.
TEST_P(FilesFrom, RendersEveryListedInput) {
    const ListCase& c = GetParam();
    // Binary mode keeps the separators as they are, and the temporary stream closes the file
    // before the tool reads it.
    std::ofstream(path("list"), std::ios::binary) << c.list;
    std::vector<std::string> args = {"render", "-o", "out", "--plugin", kProbe, "--files-from",
                                     c.fromStandardInput ? "-" : "list"};
    // Extras go behind the list option, so they can be a further option such as -0 or an input
    // named directly.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolRun run = runTool(args, dir, kTool, c.fromStandardInput ? path("list") : "/dev/null");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"one.wav", "two words.wav"}) {
        EXPECT_TRUE(sameSamples(hostRender({kProbe, 512, {}, {}}, readAudio(path(name))),
                                readAudio(path("out") / name)))
            << name;
    }
    // Exactly two outputs: bad.wav lies in the same folder but is not listed, and the empty line
    // must not add a file.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("out")), fs::directory_iterator()), 2);
}

// The NUL case needs its length, because a string built from the bare literal would end at the
// first NUL: 7 + 1 + 13 + 1 = 22 bytes. The standard input lines lack a final newline, so the last
// name must count without one.
INSTANTIATE_TEST_SUITE_P(
    Batch, FilesFrom,
    ::testing::Values(ListCase{"Lines", "one.wav\n\ntwo words.wav\n", {}, false},
                      ListCase{"LinesOnStandardInput", "one.wav\ntwo words.wav", {}, true},
                      ListCase{"NulSeparated", std::string("one.wav\0two words.wav\0", 22),
                               {"-0"}, true},
                      ListCase{"WithANamedInput", "two words.wav\n", {"one.wav"}, false}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST_F(JobRunner, FilesFromNeedsABatchAndAList) {
    std::ofstream(path("empty"));
    // An empty list is an error of its own, not a batch with nothing to do. Each refusal has to
    // come before the output folder is made.
    for (const auto& [args, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"render", "--files-from", "empty", "one.wav", "x.wav"}, "give -o DIR"},
             {{"render", "-o", "out", "--files-from", "empty"}, "lists no input file"},
             {{"render", "-o", "out", "--files-from", "none"}, "none: cannot read the list"},
             {{"render", "-o", "out", "-0", "one.wav"}, "give --files-from too"}}) {
        const ToolRun run = tool(args);
        EXPECT_NE(run.status, 0) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(path("out")));
    }
}

// One line per input with its outcome, on standard output or into a file, the whole line
// written as each file ends.
TEST_F(JobRunner, ReportHasALinePerInput) {
    // An output made beforehand gives -n something to skip, so one batch yields all three
    // outcomes: skipped, ok and failed.
    fs::create_directory(path("out"));
    writeAudio(path("out/one.wav"), testSignal(10));
    const ToolRun run = tool({"render", "-o", "out", "one.wav", "two words.wav", "bad.wav",
                              "-n", "--jobs", "2", "--plugin", kProbe, "--report", "-"});
    EXPECT_EQ(run.status, 1);
    const std::vector<nlohmann::json> lines = reportLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    const nlohmann::json* kept = lineFor(lines, "one.wav");
    const nlohmann::json* made = lineFor(lines, "two words.wav");
    const nlohmann::json* failed = lineFor(lines, "bad.wav");
    ASSERT_TRUE(kept && made && failed);
    EXPECT_EQ((*kept)["status"], "skipped");
    EXPECT_EQ((*kept)["output"], "out/one.wav");
    EXPECT_EQ((*made)["status"], "ok");
    EXPECT_EQ((*made)["frames"], 5000);
    // Seconds follow from frames at 44100 Hz: 5000 / 44100 is about 0.113.
    EXPECT_DOUBLE_EQ((*made)["seconds"].get<double>(), 5000.0 / 44100.0);
    EXPECT_TRUE((*made)["error"].is_null());
    EXPECT_TRUE((*made)["elapsed"].is_number());
    EXPECT_EQ((*failed)["status"], "failed");
    EXPECT_NE((*failed)["error"].get<std::string>().find("bad.wav: not an audio format"),
              std::string::npos)
        << (*failed)["error"];

    // Without -o the report still gets its line, here in a file, and "output" is the name as given
    // with no folder in front.
    const ToolRun single =
        tool({"render", "one.wav", "single.wav", "--plugin", kProbe, "--report", "r.jsonl"});
    ASSERT_EQ(single.status, 0) << single.err;
    const std::vector<nlohmann::json> alone = reportLines(slurp(path("r.jsonl")));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0]["output"], "single.wav");
    EXPECT_EQ(alone[0]["frames"], 3000);

    // Audio and report would both go to standard output and mix there, so the pair is refused as a
    // usage error.
    const ToolRun both = tool({"render", "one.wav", "-", "--ext", "au", "--report", "-"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--report -"), std::string::npos) << both.err;
    // Writing the report here would destroy an input of the same run.
    const ToolRun onInput = tool({"render", "-o", "o2", "one.wav", "--report", "one.wav"});
    EXPECT_EQ(onInput.status, 2);
    EXPECT_NE(onInput.err.find("one.wav (--report): is the input"), std::string::npos)
        << onInput.err;
}

}  // namespace
