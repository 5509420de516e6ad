// A batch as a job runner drives it: inputs listed in a file or on standard input, a JSON line
// for each input, and a re-run with --no-clobber that tells what it kept from what failed.
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "tests/cli/cli_support.h"

namespace {

using namespace clitest;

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
    const std::vector<std::string> batch = {"render",        "-o",       "out", "one.wav",
                                            "two words.wav", "--plugin", kProbe};
    ASSERT_EQ(tool(batch).status, 0);
    const std::string kept = slurp(path("out/one.wav"));
    writeAudio(path("one.wav"), testSignal(10));  // would change out/one.wav if rendered

    std::vector<std::string> rerun = batch;
    rerun.push_back("-n");
    const ToolRun clean = tool(rerun);
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_NE(clean.err.find("kept out/one.wav"), std::string::npos) << clean.err;
    EXPECT_NE(clean.err.find("0 of 2 files written, 2 skipped"), std::string::npos) << clean.err;
    EXPECT_EQ(clean.err.find("failed"), std::string::npos) << clean.err;
    EXPECT_EQ(slurp(path("out/one.wav")), kept);

    rerun.push_back("bad.wav");
    const ToolRun failing = tool(rerun);
    EXPECT_EQ(failing.status, 1);
    EXPECT_NE(failing.err.find("1 of 3 files failed, 2 skipped"), std::string::npos) << failing.err;
}

// libsndfile keeps a failed open's error in one place for the whole process: in a parallel
// batch each file still gets its own reason.
TEST_F(JobRunner, ParallelFailuresKeepTheirOwnReasons) {
    std::vector<std::string> args = {"render",   "-o",   "out",     "--jobs",   "32",
                                     "--plugin", kProbe, "--quiet", "--report", "-"};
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
        const std::string expected = input.rfind("bad", 0) == 0       ? "not an audio format"
                                     : input.rfind("missing", 0) == 0 ? "No such file"
                                                                      : "";
        if (expected.empty()) {
            EXPECT_EQ(line["status"], "ok") << line.dump();
        } else {  // the line names its input already: the error does not again
            EXPECT_EQ(line["error"].get<std::string>().rfind(expected, 0), 0u) << line.dump();
        }
    }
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
    std::ofstream(path("list"), std::ios::binary) << c.list;
    std::vector<std::string> args = {"render",
                                     "-o",
                                     "out",
                                     "--plugin",
                                     kProbe,
                                     "--files-from",
                                     c.fromStandardInput ? "-" : "list"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolRun run = runTool(args, dir, kTool, c.fromStandardInput ? path("list") : "/dev/null");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"one.wav", "two words.wav"}) {
        EXPECT_TRUE(sameSamples(hostRender({kProbe, 512, {}, {}}, readAudio(path(name))),
                                readAudio(path("out") / name)))
            << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(path("out")), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, FilesFrom,
    ::testing::Values(
        ListCase{"Lines", "one.wav\n\ntwo words.wav\n", {}, false},
        ListCase{"LinesOnStandardInput", "one.wav\ntwo words.wav", {}, true},
        ListCase{"NulSeparated", std::string("one.wav\0two words.wav\0", 22), {"-0"}, true},
        ListCase{"WithANamedInput", "two words.wav\n", {"one.wav"}, false}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST_F(JobRunner, FilesFromNeedsABatchAndAList) {
    std::ofstream(path("empty"));
    for (const auto& [args, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"render", "--files-from", "empty", "one.wav", "x.wav"}, "give -o DIR"},
             {{"render", "-o", "out"}, "needs at least one input file"},
             {{"render", "-o", "out", "--files-from", "none"}, "none: cannot read the list"},
             {{"render", "-o", "out", "-0", "one.wav"}, "give --files-from too"},
             {{"render", "-o", "out", "--files-from", "list", "--report", "list"},
              "list (--report): is list, read by --files-from"},
             {{"render", "-o", "out", "--files-from", "list"},
              "another input has the same name, and both would be out/one.wav"}}) {
        std::ofstream(path("list")) << "one.wav\nsub/one.wav\n";
        const ToolRun run = tool(args);
        EXPECT_NE(run.status, 0) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(path("out")));
    }
    EXPECT_EQ(slurp(path("list")), "one.wav\nsub/one.wav\n");
}

// A list through a pipe (bash's <(...)) is read whole, though it can be read only once.
TEST_F(JobRunner, ListThroughAPipeIsReadWhole) {
    std::ofstream(path("list")) << "one.wav\ntwo words.wav\n";
    const ToolRun run =
        runTool({"-c", "exec " + kToolCommand + " render -o out --report - --plugin '" + kProbe +
                           "' --files-from <(cat list)"},
                dir, "/bin/bash");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(reportLines(run.out).size(), 2u) << run.out;
}

// An empty list (an empty shard of a job array) is nothing to do: exit 0 and an empty report.
TEST_F(JobRunner, EmptyListIsNothingToDo) {
    for (const auto& [list, nul] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"\n\n", false}, {std::string(2, '\0'), true}}) {
        std::ofstream(path("list"), std::ios::binary) << list;
        std::vector<std::string> args = {"render",   "-o",   "out",      "--files-from", "list",
                                         "--plugin", kProbe, "--report", "r.jsonl"};
        if (nul) {
            args.push_back("-0");
        }
        const ToolRun run = tool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(path("r.jsonl")));
        EXPECT_EQ(slurp(path("r.jsonl")), "");
        fs::remove(path("r.jsonl"));
    }
}

// Names as a list gives them: `-` is a file of that name, and names that are not UTF-8 stay
// apart in the report, their bytes escaped in input_bytes and output_bytes.
TEST_F(JobRunner, ListedNamesStandAsTheyAre) {
    const std::vector<std::string> names = {"-", "\xff.wav", "\xfe.wav", "back\\slash.wav"};
    std::string list;
    for (const std::string& name : names) {
        writeAudio(path(name), testSignal(300, 1));
        list += name + "\n";
    }
    std::ofstream(path("list"), std::ios::binary) << list;
    const ToolRun run =
        tool({"render", "-o", "out", "--files-from", "list", "--plugin", kProbe, "--report", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(sameSamples(hostRender({kProbe, 512, {}, {}}, readAudio(path("-"))),
                            readAudio(path("out/-"))));
    const std::vector<nlohmann::json> lines = reportLines(run.out);
    ASSERT_EQ(lines.size(), names.size()) << run.out;
    EXPECT_NE(lineFor(lines, "./-"), nullptr);
    std::set<std::string> escaped;
    for (const nlohmann::json& line : lines) {
        EXPECT_EQ(line["status"], "ok") << line.dump();
        if (line.contains("input_bytes")) {
            escaped.insert(line["input_bytes"].get<std::string>());
            EXPECT_EQ(line["output_bytes"], "out/" + line["input_bytes"].get<std::string>());
        }
    }
    EXPECT_EQ(escaped, (std::set<std::string>{"\\xFF.wav", "\\xFE.wav"}));
}

// A symbolic link that loops, as an input or as an output, fails its own file alone.
TEST_F(JobRunner, SymbolicLinkLoopFailsItsFileAlone) {
    fs::create_directory(path("out"));
    fs::create_symlink("loop.wav", path("loop.wav"));
    fs::create_symlink("two words.wav", path("out/two words.wav"));
    const ToolRun run = tool({"render", "-o", "out", "loop.wav", "one.wav", "two words.wav",
                              "--plugin", kProbe, "--report", "-"});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<nlohmann::json> lines = reportLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out << run.err;
    for (const char* looping : {"loop.wav", "two words.wav"}) {
        const nlohmann::json* line = lineFor(lines, looping);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ((*line)["status"], "failed");
        EXPECT_NE((*line)["error"].get<std::string>().find("symbolic links"), std::string::npos)
            << line->dump();
    }
    EXPECT_EQ((*lineFor(lines, "one.wav"))["status"], "ok");
}

// Float outputs hold no clock (libsndfile's PEAK chunk keeps the time 0): a render made later
// is the same file, byte for byte.
TEST_F(JobRunner, FloatOutputsAreTheSameBytesEveryTime) {
    const std::vector<std::string> extensions = {"wav", "aiff", "rf64", "caf", "w64"};
    for (const char* set : {"first", "second"}) {
        for (const std::string& ext : extensions) {
            const ToolRun run = tool({"render", "one.wav", std::string(set) + "." + ext, "--format",
                                      "float", "--plugin", kProbe, "-q"});
            ASSERT_EQ(run.status, 0) << run.err;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the next second
    }
    for (const std::string& ext : extensions) {
        EXPECT_EQ(slurp(path("first." + ext)), slurp(path("second." + ext))) << ext;
    }
}

// A hard limit on open files below what --jobs needs: fewer files at a time, said, and none
// fails for want of a descriptor.
TEST_F(JobRunner, LowFileLimitLowersTheJobs) {
    std::string command = "ulimit -n 40 && exec " + kToolCommand +
                          " render -o out --jobs 32 --quiet --report - --plugin " + kProbe;
    for (int i = 0; i < 48; ++i) {
        const std::string name = "f" + std::to_string(i) + ".wav";
        writeAudio(path(name), testSignal(2000, 1));
        command += " " + name;
    }
    const ToolRun run = runTool({"-c", command}, dir, "/bin/bash");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("the limit is 40 (ulimit -n): rendering"), std::string::npos) << run.err;
    const std::vector<nlohmann::json> lines = reportLines(run.out);
    EXPECT_EQ(lines.size(), 48u);
    for (const nlohmann::json& line : lines) {
        EXPECT_EQ(line["status"], "ok") << line.dump();
    }
}

// Runs in separate PID namespaces (containers) that share an output folder make temporary
// names of their own: every file of both renders.
TEST_F(JobRunner, RunsInOtherPidNamespacesShareAFolder) {
    if (std::system("unshare --pid --fork true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no PID namespaces here";
    }
    std::string lists[2];
    for (int i = 0; i < 300; ++i) {
        const std::string name = "n" + std::to_string(i) + ".wav";
        writeAudio(path(name), testSignal(200, 1));
        lists[i % 2] += name + "\n";
    }
    std::string both;
    for (int run = 0; run < 2; ++run) {
        const std::string list = "list" + std::to_string(run);
        std::ofstream(path(list)) << lists[run];
        both += "unshare --pid --fork " + kToolCommand +
                " render -o out --jobs 4 --quiet --plugin '" + kProbe + "' --files-from " + list +
                " --report r" + std::to_string(run) + ".jsonl & ";
    }
    ASSERT_EQ(std::system(("cd '" + dir.string() + "' || exit 1; " + both + "wait").c_str()), 0);
    for (const char* report : {"r0.jsonl", "r1.jsonl"}) {
        const std::vector<nlohmann::json> lines = reportLines(slurp(path(report)));
        EXPECT_EQ(lines.size(), 150u) << report;
        for (const nlohmann::json& line : lines) {
            EXPECT_EQ(line["status"], "ok") << line.dump();
        }
    }
}

// One line per input with its outcome, on standard output or into a file, the whole line
// written as each file ends.
TEST_F(JobRunner, ReportHasALinePerInput) {
    fs::create_directory(path("out"));
    writeAudio(path("out/one.wav"), testSignal(10));
    writeAudio(path("short.wav"), testSignal(2000));
    fs::resize_file(path("short.wav"), fs::file_size(path("short.wav")) - 800);
    const ToolRun run =
        tool({"render", "-o", "out", "one.wav", "two words.wav", "bad.wav", "short.wav", "-n",
              "--jobs", "2", "--plugin", kProbe, "--report", "-"});
    EXPECT_EQ(run.status, 1);
    const std::vector<nlohmann::json> lines = reportLines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    const nlohmann::json* warned = lineFor(lines, "short.wav");
    ASSERT_NE(warned, nullptr);
    EXPECT_EQ((*warned)["status"], "ok");
    EXPECT_EQ((*warned)["error"].get<std::string>().rfind("the header promises more audio", 0), 0u)
        << warned->dump();
    const nlohmann::json* kept = lineFor(lines, "one.wav");
    const nlohmann::json* made = lineFor(lines, "two words.wav");
    const nlohmann::json* failed = lineFor(lines, "bad.wav");
    ASSERT_TRUE(kept && made && failed);
    EXPECT_EQ((*kept)["status"], "skipped");
    EXPECT_EQ((*kept)["output"], "out/one.wav");
    EXPECT_EQ((*made)["status"], "ok");
    EXPECT_EQ((*made)["frames"], 5000);
    EXPECT_DOUBLE_EQ((*made)["seconds"].get<double>(), 5000.0 / 44100.0);
    EXPECT_TRUE((*made)["error"].is_null());
    EXPECT_TRUE((*made)["elapsed"].is_number());
    EXPECT_EQ((*failed)["status"], "failed");
    EXPECT_EQ((*failed)["error"].get<std::string>().rfind("not an audio format", 0), 0u)
        << (*failed)["error"];

    const ToolRun single =
        tool({"render", "one.wav", "single.wav", "--plugin", kProbe, "--report", "r.jsonl"});
    ASSERT_EQ(single.status, 0) << single.err;
    const std::vector<nlohmann::json> alone = reportLines(slurp(path("r.jsonl")));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0]["output"], "single.wav");
    EXPECT_EQ(alone[0]["frames"], 3000);

    const ToolRun both = tool({"render", "one.wav", "-", "--ext", "au", "--report", "-"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--report -"), std::string::npos) << both.err;
    const ToolRun onInput = tool({"render", "-o", "o2", "one.wav", "--report", "one.wav"});
    EXPECT_EQ(onInput.status, 2);
    EXPECT_NE(onInput.err.find("one.wav (--report): is the input"), std::string::npos)
        << onInput.err;
}

}  // namespace
