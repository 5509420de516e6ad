// Where envfilter's outputs go and what becomes of what was there: devices, FIFOs, pipes and
// links written as what they are, files keeping their protection, no output on top of an input
// or of another output, nothing left behind by a signal, every path checked before the render,
// and the progress line as a terminal can show it.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/base/errors.h"
#include "cli/outputs/atomic_output.h"
#include "tests/cli/cli_support.h"

namespace {

using namespace clitest;
using namespace std::chrono_literals;

// Reads a pipe, or a FIFO once the tool opens it, to its end on a thread of its own.
class Drain {
public:
    explicit Drain(int fd) : thread_(readAll, state_, [fd] { return fd; }) {}
    explicit Drain(const fs::path& fifo)
        : thread_(readAll, state_, [fifo] { return ::open(fifo.c_str(), O_RDONLY); }) {}
    ~Drain() {
        if (thread_.joinable()) {
            thread_.detach();  // a failed test: it may wait for a writer that never comes
        }
    }
    // All that came, or after a few seconds without an end, what came so far.
    std::string take() {
        if (waitFor([&] { return state_->done.load(); }, 10s)) {
            thread_.join();
        }
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->bytes;
    }

private:
    struct State {
        std::mutex mutex;
        std::string bytes;
        std::atomic<bool> done{false};
    };
    static void readAll(std::shared_ptr<State> state, std::function<int()> open) {
        const int fd = open();
        char buffer[65536];
        for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->bytes.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        state->done = true;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

// What a stream holds, read to its end: a stream's header cannot say how long it is.
Audio decode(const std::string& bytes, const fs::path& scratch) {
    const fs::path file = scratch / ".decoded";
    std::ofstream(file, std::ios::binary) << bytes;
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    Audio audio;
    if (sound == nullptr) {
        ADD_FAILURE() << "the stream is no audio: " << sf_strerror(nullptr);
        return audio;
    }
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    std::vector<float> chunk(4096 * static_cast<std::size_t>(info.channels));
    for (sf_count_t got; (got = sf_readf_float(sound, chunk.data(), 4096)) > 0;) {
        audio.samples.insert(audio.samples.end(), chunk.begin(),
                             chunk.begin() + got * info.channels);
    }
    sf_close(sound);
    fs::remove(file);
    return audio;
}

bool isTemporary(const std::string& name) { return name.find(".part") != std::string::npos; }

bool anyTemporary(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (isTemporary(entry.path().filename().string())) {
            return true;
        }
    }
    return false;
}

std::size_t temporaries(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        count += isTemporary(entry.path().filename().string());
    }
    return count;
}

// The files `pid` is writing that have no name yet (O_TMPFILE: "/folder/#inode (deleted)"),
// by their /proc names, one for each file however many descriptors it has open on it.
std::vector<fs::path> unnamedFiles(pid_t pid) {
    std::vector<fs::path> files;
    std::vector<ino_t> seen;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        struct stat status {};
        if (target.find("/#") == std::string::npos ||
            target.find(" (deleted)") == std::string::npos ||
            ::stat(entry.path().c_str(), &status) != 0 ||
            std::find(seen.begin(), seen.end(), status.st_ino) != seen.end()) {
            continue;
        }
        seen.push_back(status.st_ino);
        files.push_back(entry.path());
    }
    return files;
}

// Whether the tool has begun an output: a temporary file, named or not.
bool writing(pid_t pid, const fs::path& folder) {
    return !unnamedFiles(pid).empty() || anyTemporary(folder);
}

class Outputs : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        std::signal(SIGPIPE, SIG_IGN);  // the tests write into FIFOs the tool may close
        writeAudio(path("in.wav"), testSignal(20000));
    }
    ToolRun run(const Launch& launch) { return runBounded(launch, dir); }
    Audio expected() { return hostRender({kProbe, 512, {}, {}}, readAudio(path("in.wav"))); }
};

// The progress line, and the messages and statuses of the commands, seen as a user sees them.
class Progress : public Outputs {};
class Messages : public Outputs {};

// --- OUT that is not a regular file, and links ---------------------------------------------------

// A FIFO stays a FIFO and its reader gets the whole render as it streams (a WAV with its sizes
// left unknown).
TEST_F(Outputs, FifoIsWrittenThroughInAContainerThatStreams) {
    for (const char* name : {"out.au", "out.wav"}) {
        ASSERT_EQ(::mkfifo(path(name).c_str(), 0644), 0);
        Drain drain(path(name));
        const ToolRun result = run({{"render", "in.wav", name, "--plugin", kProbe}});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(fs::is_fifo(path(name)));
        EXPECT_TRUE(sameSamples(expected(), decode(drain.take(), dir))) << name;
        EXPECT_FALSE(anyTemporary(dir));
    }
}

// Where the container must seek back (AIFF), a FIFO or a device is refused with the reason,
// and stays what it was.
TEST_F(Outputs, FifoRefusesAContainerThatSeeksBack) {
    ASSERT_EQ(::mkfifo(path("out.aiff").c_str(), 0644), 0);
    const ToolRun result = run({{"render", "in.wav", "out.aiff", "--plugin", kProbe}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("out.aiff: AIFF"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("cannot be written as a stream"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("AU (.au)"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_fifo(path("out.aiff")));
    EXPECT_FALSE(anyTemporary(dir));
}

// A character device (a null device made in the scratch folder, where the system lets us).
TEST_F(Outputs, CharacterDeviceStaysADevice) {
    if (::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here (not root)";
    }
    const ToolRun result = run({{"render", "in.wav", "null", "--ext", "au"}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_character_file(path("null")));
    EXPECT_FALSE(anyTemporary(dir));
}

// A link is followed: its target gets the render (atomically), the link stays a link; a
// dangling link's target is made.
TEST_F(Outputs, SymbolicLinkIsFollowed) {
    fs::create_directory(path("real"));
    writeAudio(path("real/target.wav"), testSignal(10, 1));
    fs::create_symlink("real/target.wav", path("link.wav"));
    fs::create_symlink("real/new.wav", path("dangling.wav"));
    for (const char* out : {"link.wav", "dangling.wav"}) {
        const ToolRun result = run({{"render", "in.wav", out, "--plugin", kProbe}});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(fs::is_symlink(path(out))) << out;
    }
    EXPECT_TRUE(sameSamples(expected(), readAudio(path("real/target.wav"))));
    EXPECT_TRUE(sameSamples(expected(), readAudio(path("real/new.wav"))));
    EXPECT_FALSE(anyTemporary(dir));
}

// --- standard input and output, and audio of unknown length --------------------------------------

struct Piped {
    ToolRun run;
    std::string out;
};

Piped throughPipes(const std::vector<std::string>& args, const std::string& input,
                   const fs::path& scratch) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    Launch launch{args, in[0], out[1]};
    Child child(launch, scratch);
    ::close(in[0]);
    ::close(out[1]);
    Drain drain(out[0]);
    std::thread feeder([&] {
        // A tool that stops reading early is the run's to report, not the feeder's.
        [[maybe_unused]] const ssize_t fed = ::write(in[1], input.data(), input.size());
        ::close(in[1]);
    });
    ToolRun run = child.finish();
    feeder.join();
    return {run, drain.take()};
}

TEST_F(Outputs, StandardOutputTakesAStreamingContainerOnly) {
    // The input's container when it streams (AU)...
    writeAudio(path("in.au"), [] {
        Audio audio = testSignal(20000);
        audio.format = SF_FORMAT_AU | SF_FORMAT_PCM_16;
        return audio;
    }());
    const Piped au = throughPipes({"render", "in.au", "-", "--plugin", kProbe}, "", dir);
    ASSERT_EQ(au.run.status, 0) << au.run.err;
    const Audio streamed = decode(au.out, dir);
    EXPECT_EQ(streamed.format & SF_FORMAT_TYPEMASK, SF_FORMAT_AU);
    ASSERT_EQ(tool({"render", "in.au", "file.au", "--plugin", kProbe}).status, 0);
    EXPECT_TRUE(sameSamples(readAudio(path("file.au")), streamed));

    // ... or the one --ext names.
    const Piped typed = throughPipes(
        {"render", "in.wav", "-", "--ext", "au", "--format", "float", "--plugin", kProbe}, "", dir);
    ASSERT_EQ(typed.run.status, 0) << typed.run.err;
    EXPECT_TRUE(sameSamples(expected(), decode(typed.out, dir)));

    // Those that go back to fill in their sizes are refused, with what would do.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", "in.wav", "-", "--ext", "aiff"},
          std::vector<std::string>{"render", "in.wav", "-", "--ext", "flac"}}) {
        const Piped refused = throughPipes(args, "", dir);
        EXPECT_EQ(refused.run.status, 1);
        EXPECT_EQ(lineCount(refused.run.err), 1) << refused.run.err;
        EXPECT_NE(refused.run.err.find("-: "), std::string::npos) << refused.run.err;
        EXPECT_NE(refused.run.err.find("cannot be written as a stream"), std::string::npos)
            << refused.run.err;
        EXPECT_NE(refused.run.err.find("AU (.au), Ogg"), std::string::npos) << refused.run.err;
        EXPECT_EQ(refused.out, "");
    }
}

// A WAV input streams to a pipe as a WAV, in its own encoding (or --format's), its sizes at the
// "unknown" 0xFFFFFFFF that recorders and sox write to pipes; readers take it to its end.
TEST_F(Outputs, WavStreamsWithItsSizesUnknown) {
    for (const char* encoding : {"pcm16", "pcm24", "u8", "float", "double", "ulaw", "alaw"}) {
        ASSERT_EQ(tool({"render", "in.wav", "file.wav", "--plugin", kProbe, "--format", encoding,
                        "--force"})
                      .status,
                  0);
        const Piped piped = throughPipes(
            {"render", "in.wav", "-", "--plugin", kProbe, "--format", encoding}, "", dir);
        ASSERT_EQ(piped.run.status, 0) << encoding << ": " << piped.run.err;
        ASSERT_GT(piped.out.size(), 44u);
        EXPECT_EQ(piped.out.substr(0, 12), std::string("RIFF\xff\xff\xff\xffWAVE")) << encoding;
        EXPECT_EQ(piped.out.find("data\xff\xff\xff\xff"), piped.out.find("data")) << encoding;
        const Audio streamed = decode(piped.out, dir);
        EXPECT_EQ(streamed.format & SF_FORMAT_SUBMASK,
                  readAudio(path("file.wav")).format & SF_FORMAT_SUBMASK)
            << encoding;
        EXPECT_TRUE(sameSamples(readAudio(path("file.wav")), streamed)) << encoding;
    }
}

// AU streams to a pipe with the 28-byte header sox writes (an empty annotation; sox warns on
// libsndfile's 24), its length at the "unknown" 0xFFFFFFFF, big-endian samples as a file holds.
TEST_F(Outputs, AuStreamsWithAHeaderSoxReadsQuietly) {
    for (const char* encoding : {"pcm16", "pcm24", "float", "ulaw"}) {
        ASSERT_EQ(tool({"render", "in.wav", "file.au", "--plugin", kProbe, "--format", encoding,
                        "--force"})
                      .status,
                  0);
        const Piped piped = throughPipes(
            {"render", "in.wav", "-", "--ext", "au", "--plugin", kProbe, "--format", encoding}, "",
            dir);
        ASSERT_EQ(piped.run.status, 0) << encoding << ": " << piped.run.err;
        ASSERT_GT(piped.out.size(), 28u);
        EXPECT_EQ(piped.out.substr(0, 12), std::string(".snd\0\0\0\x1c\xff\xff\xff\xff", 12))
            << encoding;
        const std::string file = slurp(path("file.au"));
        const std::uint32_t offset = static_cast<unsigned char>(file[7]);
        EXPECT_EQ(piped.out.substr(28), file.substr(offset)) << encoding;
        EXPECT_EQ(piped.out.substr(12, 12), file.substr(12, 12))
            << encoding;  // encoding, rate, channels
        std::ofstream(path("piped.au"), std::ios::binary) << piped.out;
        const std::string sox = "cd '" + dir.string() + "' && sox -t au piped.au -n 2> sox.txt";
        ASSERT_EQ(std::system(sox.c_str()), 0) << encoding;
        EXPECT_EQ(slurp(path("sox.txt")).find("au:"), std::string::npos)  // its header warnings
            << encoding << ": " << slurp(path("sox.txt"));
    }
}

struct StreamCase {
    const char* name;
    std::string input;  // the file piped in, made by the test
    const char* out;
    int status;
    const char* message;  // in stderr: a refusal's reason, or a word of what was written
    friend void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }
};

class PipedInput : public Outputs, public ::testing::WithParamInterface<StreamCase> {
protected:
    // The inputs the cases pipe in, each holding the first 20000 frames of in.wav.
    void makeInputs() {
        const Audio audio = readAudio(path("in.wav"));
        auto as = [&](const char* name, int format, int channels) {
            Audio copy = audio;
            copy.format = format;
            if (channels == 1) {
                copy.channels = 1;
                copy.samples.resize(static_cast<std::size_t>(audio.frames()));
                for (std::int64_t i = 0; i < audio.frames(); ++i) {
                    copy.samples[static_cast<std::size_t>(i)] = audio.at(i, 0);
                }
            }
            writeAudio(path(name), copy);
        };
        as("in16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2);
        as("in24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1);
        as("in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2);
        const std::string flac = slurp(path("in16.flac"));
        std::ofstream(path("cut.flac"), std::ios::binary) << flac.substr(0, flac.size() / 2);
        // Streams whose headers leave their sizes unknown, as recorders write them to pipes.
        std::string wav = slurp(path("in.wav"));
        wav.replace(4, 4, "\xff\xff\xff\xff");
        wav.replace(wav.find("data") + 4, 4, "\xff\xff\xff\xff");
        std::ofstream(path("stream.wav"), std::ios::binary) << wav;
        std::string w64 = slurp(path("in.w64"));
        w64.replace(16, 8, std::string(8, '\xff'));
        const std::size_t data = w64.find("data");
        w64.replace(data + 16, 8, std::string(8, '\xff'));
        std::ofstream(path("stream.w64"), std::ios::binary) << w64;
    }
};

// Through a pipe every frame comes through, or the input is refused with the reason: FLAC
// through libFLAC's stream decoder; streams whose sizes say "unknown" into a WAV that fits (not
// RF64), with a picture of what came.
TEST_P(PipedInput, EveryFrameOrTheReason) {
    const StreamCase& c = GetParam();
    makeInputs();
    const std::string reference = std::string("ref-") + c.out;
    std::vector<std::string> args = {"render", "-",      c.out,      "--plugin",
                                     kProbe,   "--plot", "piped.png"};
    const Piped piped = throughPipes(args, slurp(path(c.input)), dir);
    EXPECT_EQ(piped.run.status, c.status) << piped.run.err;
    EXPECT_NE(piped.run.err.find(c.message), std::string::npos) << piped.run.err;
    if (c.status != 0) {
        EXPECT_FALSE(fs::exists(path(c.out)));
        return;
    }
    const std::string file = c.input.find("stream") == 0 ? c.input.substr(7) : c.input;
    const std::string original = file == "wav" || file == "w64" ? "in." + file : file;
    ASSERT_EQ(tool({"render", original, reference, "--plugin", kProbe}).status, 0);
    EXPECT_TRUE(sameSamples(readAudio(path(reference)), readAudio(path(c.out))));
    EXPECT_EQ(slurp(path(c.out)).substr(0, 4), "RIFF");
    EXPECT_GT(fs::file_size(path("piped.png")), 10000u);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PipedInput,
    ::testing::Values(StreamCase{"Flac16", "in16.flac", "out.wav", 0, "0.45 s, stereo"},
                      StreamCase{"Flac24Mono", "in24.flac", "out.wav", 0, "0.45 s, mono"},
                      StreamCase{"FlacCutShort", "cut.flac", "out.wav", 1,
                                 "-: a damaged or cut-short FLAC stream (lost sync)"},
                      StreamCase{"StreamedWav", "stream.wav", "out.wav", 0, "WAVEX"},
                      StreamCase{"StreamedW64", "stream.w64", "out.wav", 0, "WAVEX"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// Ogg through a pipe: libsndfile cannot tell its length. The output is a WAV (not RF64), the
// picture is drawn in the time the render takes, and the result is what the file gives; the
// same through `-` and through /dev/stdin.
TEST_F(Outputs, StandardInputOfUnknownLength) {
    writeAudio(path("in.ogg"), [] {
        Audio audio = testSignal(3 * 44100);
        audio.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        return audio;
    }());
    ASSERT_EQ(tool({"render", "in.ogg", "file.wav", "--plugin", kProbe}).status, 0);
    for (const std::string in : {"-", "/dev/stdin"}) {
        const Piped piped =
            throughPipes({"render", in, "piped.wav", "--plot", "piped.png", "--plugin", kProbe},
                         slurp(path("in.ogg")), dir);
        ASSERT_EQ(piped.run.status, 0) << in << ": " << piped.run.err;
        EXPECT_EQ(slurp(path("piped.wav")).substr(0, 4), "RIFF") << in;  // not "RF64"
        EXPECT_EQ(piped.run.err.find("RF64"), std::string::npos) << piped.run.err;
        EXPECT_NE(piped.run.err.find("3.00 s"), std::string::npos) << piped.run.err;
        EXPECT_GT(fs::file_size(path("piped.png")), 10000u);
        EXPECT_TRUE(sameSamples(readAudio(path("file.wav")), readAudio(path("piped.wav")))) << in;
        fs::remove(path("piped.wav"));
        fs::remove(path("piped.png"));
    }
}

// Containers that libsndfile reads wrongly from a pipe (CAF: no frames; RF64: frames lost) come
// through standard input whole, kept in a temporary file first; from a named pipe they are
// refused with the reason.
TEST_F(Outputs, PipedContainersThatWouldLoseFramesComeThroughWhole) {
    for (const int format : {SF_FORMAT_CAF | SF_FORMAT_PCM_16, SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
                             SF_FORMAT_RF64 | SF_FORMAT_FLOAT}) {
        Audio audio = testSignal(44100);
        audio.format = format;
        writeAudio(path("in.bin"), audio);
        ASSERT_EQ(tool({"render", "in.bin", "file.wav", "--plugin", kProbe}).status, 0);
        const Piped piped = throughPipes({"render", "-", "piped.wav", "--plugin", kProbe},
                                         slurp(path("in.bin")), dir);
        ASSERT_EQ(piped.run.status, 0) << piped.run.err;
        EXPECT_TRUE(sameSamples(readAudio(path("file.wav")), readAudio(path("piped.wav"))))
            << format;

        ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
        std::thread feeder(
            [&] { std::ofstream(path("fifo"), std::ios::binary) << slurp(path("in.bin")); });
        const ToolRun named = tool({"render", "fifo", "named.wav", "--plugin", kProbe});
        feeder.join();
        EXPECT_EQ(named.status, 1) << format;
        EXPECT_NE(named.err.find("fifo: "), std::string::npos) << named.err;
        EXPECT_NE(named.err.find("cannot be read from a named pipe without losing audio; give the "
                                 "file by its name, or pipe it to standard input (-)"),
                  std::string::npos)
            << named.err;
        EXPECT_FALSE(fs::exists(path("named.wav")));
        fs::remove(path("fifo"));
        fs::remove(path("file.wav"));
        fs::remove(path("piped.wav"));
    }
}

// --- what was there: protection, --no-clobber ----------------------------------------------------

TEST_F(Outputs, ReplacedFileKeepsItsModeAndOwner) {
    writeAudio(path("private.wav"), testSignal(10));
    fs::permissions(path("private.wav"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(tool({"render", "in.wav", "private.wav"}).status, 0);
    struct stat status {};
    ASSERT_EQ(::stat(path("private.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    if (::geteuid() == 0) {  // root keeps another user's file theirs
        writeAudio(path("theirs.wav"), testSignal(10));
        ASSERT_EQ(::chown(path("theirs.wav").c_str(), kNobody, kNobody), 0);
        ::chmod(path("theirs.wav").c_str(), 0640);
        ASSERT_EQ(tool({"render", "in.wav", "theirs.wav"}).status, 0);
        ASSERT_EQ(::stat(path("theirs.wav").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, kNobody);
        EXPECT_EQ(status.st_gid, kNobody);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
    }
}

// A file the user could not write is refused, as cp and sox refuse it, unless --force. As root
// the test runs the tool as another user, for whom the file is read-only.
TEST_F(Outputs, WriteProtectedFileTakesForce) {
    writeAudio(path("locked.wav"), testSignal(10));
    ::chmod(path("locked.wav").c_str(), 0444);
    const bool root = ::geteuid() == 0;
    if (root) {
        ::chmod(dir.c_str(), 0777);
        ::chmod(path("in.wav").c_str(), 0644);
    }
    const std::string before = slurp(path("locked.wav"));
    const ToolRun refused =
        run({{"render", "in.wav", "locked.wav", "--plugin", kProbe}, -1, -1, false, root});
    if (root && refused.status == 127) {
        GTEST_SKIP() << "the built tool is out of another user's reach here";
    }
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("locked.wav: is write-protected (mode 444); --force replaces it"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(slurp(path("locked.wav")), before);

    const ToolRun forced = run(
        {{"render", "in.wav", "locked.wav", "--force", "--plugin", kProbe}, -1, -1, false, root});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(sameSamples(expected(), readAudio(path("locked.wav"))));
    struct stat status {};
    ASSERT_EQ(::stat(path("locked.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);

    // In a folder the user cannot write, --force would not help either: it is not offered.
    fs::create_directory(path("closed"));
    writeAudio(path("closed/locked.wav"), testSignal(10));
    ::chmod(path("closed/locked.wav").c_str(), 0444);
    ::chmod(path("closed").c_str(), 0555);
    const ToolRun closed =
        run({{"render", "in.wav", "closed/locked.wav", "--plugin", kProbe}, -1, -1, false, root});
    ::chmod(path("closed").c_str(), 0755);
    EXPECT_EQ(closed.status, 1) << closed.err;
    EXPECT_NE(closed.err.find("closed/locked.wav: is write-protected (mode 444), in a folder you "
                              "cannot write (closed) either"),
              std::string::npos)
        << closed.err;
    EXPECT_EQ(closed.err.find("--force"), std::string::npos) << closed.err;
}

TEST_F(Outputs, NoClobberKeepsEveryExistingFile) {
    writeAudio(path("old.wav"), testSignal(10));
    std::ofstream(path("old.png")) << "a picture";
    const std::string before = slurp(path("old.wav"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", "in.wav", "old.wav", "--no-clobber"},
          std::vector<std::string>{"render", "in.wav", "new.wav", "--plot", "old.png", "-n"}}) {
        const ToolRun result = tool(args);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("exists, and --no-clobber keeps it"), std::string::npos)
            << result.err;
    }
    EXPECT_EQ(slurp(path("old.wav")), before);
    EXPECT_EQ(slurp(path("old.png")), "a picture");
    EXPECT_FALSE(fs::exists(path("new.wav")));
    EXPECT_EQ(tool({"render", "in.wav", "new.wav", "--no-clobber"}).status, 0);
    EXPECT_EQ(tool({"render", "in.wav", "x.wav", "--no-clobber", "--force"}).status, 2);
}

// A file that appears at OUT while the render runs is kept too: the last step refuses to replace
// it, and the render leaves nothing behind.
TEST_F(Outputs, NoClobberKeepsAFileThatAppearsDuringTheRender) {
    const std::string wav = slurp(path("in.wav"));
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    Child child({{"render", "-", "out.wav", "-n", "--plugin", kProbe}, in[0]}, dir);
    ::close(in[0]);
    const std::size_t half = wav.size() / 2;
    ASSERT_EQ(::write(in[1], wav.data(), half), static_cast<ssize_t>(half));
    ASSERT_TRUE(waitFor([&] { return writing(child.pid(), dir); }));
    std::ofstream(path("out.wav")) << "another run's output";
    ASSERT_EQ(::write(in[1], wav.data() + half, wav.size() - half),
              static_cast<ssize_t>(wav.size() - half));
    ::close(in[1]);
    const ToolRun run = child.finish();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("out.wav: appeared while the render ran, and --no-clobber keeps it"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(slurp(path("out.wav")), "another run's output");
    EXPECT_FALSE(anyTemporary(dir));
}

// --ext names a container where OUT's name says nothing; where the name names another, or the
// extension is unknown, it is refused.
TEST_F(Outputs, ExtOnlyWhereTheNameSaysNothing) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", "in.wav", "out.wav", "--ext", "au"},
          std::vector<std::string>{"render", "in.wav", "-", "--ext", "nonsense"}}) {
        const ToolRun result = tool(args);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(lineCount(result.err), 1) << result.err;
        EXPECT_NE(result.err.find("--ext"), std::string::npos) << result.err;
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"in.wav"}));
}

// --- no output onto an input or another output ---------------------------------------------------

struct SharedCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
    friend void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.name; }
};

class SharedPaths : public Outputs, public ::testing::WithParamInterface<SharedCase> {};

// Refused before anything is read or written: status 2, one line naming the path and its
// option, every file as it was.
TEST_P(SharedPaths, RefusedBeforeAnythingIsWritten) {
    const SharedCase& c = GetParam();
    fs::create_directory(path("sub"));
    fs::create_symlink("in.wav", path("alias.wav"));
    fs::create_hard_link(path("in.wav"), path("hard.wav"));
    writeAudio(path("out.wav"), testSignal(10));
    ASSERT_EQ(tool({"info", "--save-preset", "p.fxp"}).status, 0);
    const std::vector<std::string> before = files();
    const std::string input = slurp(path("in.wav"));
    const std::string output = slurp(path("out.wav"));
    const std::string preset = slurp(path("p.fxp"));

    const ToolRun result = tool(c.args);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(files(), before);
    EXPECT_EQ(slurp(path("in.wav")), input);
    EXPECT_EQ(slurp(path("out.wav")), output);
    EXPECT_EQ(slurp(path("p.fxp")), preset);
}

INSTANTIATE_TEST_SUITE_P(
    Render, SharedPaths,
    ::testing::Values(SharedCase{"SavePresetOntoInput",
                                 {"render", "in.wav", "o.wav", "--save-preset", "in.wav"},
                                 "in.wav (--save-preset): is the input in.wav"},
                      SharedCase{"SaveBankOntoInputThroughALink",
                                 {"render", "in.wav", "o.wav", "--save-bank", "alias.wav"},
                                 "alias.wav (--save-bank): is the input in.wav"},
                      SharedCase{"SaveBankOntoOut",
                                 {"render", "in.wav", "out.wav", "--save-bank", "./out.wav"},
                                 "./out.wav (--save-bank): is also OUT"},
                      SharedCase{"PresetAndBankOneFile",
                                 {"render", "in.wav", "o.wav", "--save-preset", "x.fxp",
                                  "--save-bank", "sub/../x.fxp"},
                                 "sub/../x.fxp (--save-bank): is also --save-preset"},
                      SharedCase{"PlotOntoInput",
                                 {"render", "in.wav", "o.wav", "--plot", "hard.wav"},
                                 "hard.wav (--plot): is the input in.wav; give it another name"},
                      SharedCase{"PlotOntoOut",
                                 {"render", "in.wav", "out.wav", "--plot", "out.wav"},
                                 "out.wav (--plot): is also OUT"},
                      SharedCase{"OutIsAHardLinkToIn",
                                 {"render", "in.wav", "hard.wav"},
                                 "hard.wav: is the input itself"},
                      SharedCase{"SavePresetOntoThePresetRead",
                                 {"render", "in.wav", "o.wav", "--preset", "p.fxp", "--save-preset",
                                  "p.fxp"},
                                 "p.fxp (--save-preset): is p.fxp, read by --preset"},
                      SharedCase{"BatchOutputOntoAPreset",
                                 {"render", "-o", "sub", "in.wav", "--save-preset", "sub/in.wav"},
                                 "sub/in.wav (--save-preset): is also OUT"},
                      SharedCase{"BatchOutputOntoAnotherInput",
                                 {"render", "-o", ".", "sub/alias.wav", "in.wav"},
                                 "./alias.wav: is the input in.wav; give it another name"}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return info.param.name; });

// "--force" is offered only where it helps: replacing the input with OUT.
TEST_F(Outputs, ForceIsOfferedOnlyWhereItHelps) {
    const ToolRun plot = tool({"render", "in.wav", "o.wav", "--plot", "in.wav", "--force"});
    EXPECT_EQ(plot.status, 2);
    EXPECT_EQ(plot.err.find("--force"), std::string::npos) << plot.err;
    const ToolRun out = tool({"render", "in.wav", "./in.wav"});
    EXPECT_NE(out.err.find("(or --force to replace the input)"), std::string::npos) << out.err;
}

// --- every output path before the render ---------------------------------------------------------

TEST_F(Outputs, BadOutputPathsAreFoundBeforeTheRender) {
    writeAudio(path("out.wav"), testSignal(10));
    fs::create_directory(path("folder"));
    const std::string before = slurp(path("out.wav"));
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--plot", "no/such/p.png"}, "no/such/p.png: the folder no/such does not exist"},
        {{"--plot", "folder"}, "folder: is a folder"},
        {{"--save-preset", "no/p.fxp"}, "no/p.fxp: the folder no does not exist"},
        {{"--save-bank", "folder"}, "folder: is a folder"},
    };
    for (const auto& [options, message] : cases) {
        for (const std::string out : {"out.wav", "fresh.wav"}) {
            std::vector<std::string> args = {"render", "in.wav", out, "--plugin", kProbe};
            args.insert(args.end(), options.begin(), options.end());
            const ToolRun result = tool(args);
            EXPECT_EQ(result.status, 1) << result.err;
            EXPECT_EQ(lineCount(result.err), 1) << result.err;
            EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        }
    }
    EXPECT_EQ(slurp(path("out.wav")), before);
    EXPECT_EQ(files(), (std::vector<std::string>{"folder", "in.wav", "out.wav"}));
}

// The temporary name beside OUT is short, so OUT may take the longest name the folder holds.
TEST_F(Outputs, LongestNamesTakeAShortTemporaryName) {
    for (std::size_t length : {244u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".wav";
        const ToolRun result = tool({"render", "in.wav", name, "--plugin", kProbe});
        ASSERT_EQ(result.status, 0) << length << ": " << result.err;
        EXPECT_TRUE(sameSamples(expected(), readAudio(path(name))));
    }
    EXPECT_FALSE(anyTemporary(dir));
}

// --- signals -------------------------------------------------------------------------------------

// The first part of a WAV file whose header promises far more audio: a FIFO fed with it keeps
// the tool mid-render, with its temporary file open, for as long as the test likes.
std::string wavStart(const fs::path& scratch, std::int64_t promised, std::size_t bytes) {
    writeAudio(scratch / ".long.wav", testSignal(promised));
    std::string wav = slurp(scratch / ".long.wav");
    fs::remove(scratch / ".long.wav");
    return wav.substr(0, bytes);
}

class Feeder {
public:
    // Opens the FIFO for writing once the tool opens it for reading, and writes `bytes`; the
    // FIFO stays open until finish().
    Feeder(const fs::path& fifo, std::string bytes)
        : thread_([this, fifo, bytes] {
              waitFor([&] {
                  fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                  return fd_ >= 0;
              });
              if (fd_ >= 0) {
                  ::fcntl(fd_, F_SETFL, 0);
                  [[maybe_unused]] const ssize_t fed = ::write(fd_, bytes.data(), bytes.size());
              }
          }) {}
    ~Feeder() {
        thread_.join();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Writes the rest and closes the FIFO: the end of the file.
    void finish(const std::string& rest) {
        thread_.join();
        thread_ = std::thread([this, rest] {
            [[maybe_unused]] const ssize_t fed = ::write(fd_, rest.data(), rest.size());
            ::close(fd_);
            fd_ = -1;
        });
    }

private:
    int fd_ = -1;
    std::thread thread_;
};

class Signals : public Outputs, public ::testing::WithParamInterface<int> {};

// Every signal that ends the tool removes its temporary file; an earlier OUT stays as it was.
// While it lasts, the temporary file of a private OUT is private too.
TEST_P(Signals, EndTheRenderWithNothingLeftBehind) {
    const int signal = GetParam();
    ASSERT_EQ(::mkfifo(path("live.wav").c_str(), 0644), 0);
    writeAudio(path("out.wav"), testSignal(10));
    ::chmod(path("out.wav").c_str(), 0600);
    const std::string before = slurp(path("out.wav"));
    Feeder feeder(path("live.wav"), wavStart(dir, 400000, 40000));
    Child child({{"render", "live.wav", "out.wav", "--plugin", kProbe, "--plot", "p.png"}}, dir);
    ASSERT_TRUE(waitFor([&] { return writing(child.pid(), dir); })) << "no output begun";
    std::vector<fs::path> files = unnamedFiles(child.pid());
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (isTemporary(entry.path().filename().string())) {
            files.push_back(entry.path());
        }
    }
    for (const fs::path& file : files) {
        EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
    }
    ::kill(child.pid(), signal);
    const ToolRun result = child.finish();
    EXPECT_EQ(result.status, 128 + signal) << result.err;
    EXPECT_FALSE(anyTemporary(dir));
    EXPECT_EQ(slurp(path("out.wav")), before);
}

INSTANTIATE_TEST_SUITE_P(Terminating, Signals,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM,
                                           SIGXCPU),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// nohup: a hang-up the caller ignores does not end the render.
TEST_F(Outputs, IgnoredHangUpStaysIgnored) {
    ASSERT_EQ(::mkfifo(path("live.wav").c_str(), 0644), 0);
    const std::string wav = slurp(path("in.wav"));
    Feeder feeder(path("live.wav"), wav.substr(0, 40000));
    Launch launch{{"render", "live.wav", "out.wav", "--plugin", kProbe}};
    launch.ignoreHangup = true;
    Child child(launch, dir);
    ASSERT_TRUE(waitFor([&] { return writing(child.pid(), dir); }));
    ::kill(child.pid(), SIGHUP);
    std::this_thread::sleep_for(50ms);  // time for the signal to land while the render waits
    feeder.finish(wav.substr(40000));
    const ToolRun result = child.finish();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(sameSamples(expected(), readAudio(path("out.wav"))));
}

// A run that fails at its very end (OUT's folder removed while it ran) puts nothing in place:
// the old picture and preset stay as they were, the new bank is not made.
TEST_F(Outputs, NothingPutInPlaceUnlessEverythingIs) {
    ASSERT_EQ(::mkfifo(path("live.wav").c_str(), 0644), 0);
    fs::create_directory(path("rendered"));
    std::ofstream(path("p.png")) << "the old picture";
    std::ofstream(path("saved.fxp")) << "the old preset";
    const std::string wav = slurp(path("in.wav"));
    Feeder feeder(path("live.wav"), wav.substr(0, 40000));
    Child child({{"render", "live.wav", "rendered/out.wav", "--plugin", kProbe, "--plot", "p.png",
                  "--save-preset", "saved.fxp", "--save-bank", "new.fxb"}},
                dir);
    ASSERT_TRUE(waitFor([&] { return writing(child.pid(), path("rendered")); }));
    fs::remove_all(path("rendered"));
    feeder.finish(wav.substr(40000));
    const ToolRun result = child.finish();
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("rendered/out.wav: "), std::string::npos) << result.err;
    EXPECT_EQ(slurp(path("p.png")), "the old picture");
    EXPECT_EQ(slurp(path("saved.fxp")), "the old preset");
    EXPECT_FALSE(fs::exists(path("new.fxb")));
    EXPECT_FALSE(anyTemporary(dir));
}

// The other order: the first output already in place when the second cannot be: the first
// gets back what it replaced (or goes, if it was new).
TEST_F(Outputs, CommitTogetherPutsBackWhatItReplaced) {
    for (const bool existed : {true, false}) {
        fs::create_directories(path("a"));
        fs::create_directories(path("b"));
        if (existed) {
            std::ofstream(path("a/first")) << "old first";
        }
        {
            envcli::AtomicOutput first(path("a/first").string());
            envcli::AtomicOutput second(path("b/second").string());
            std::ofstream(first.writePath()) << "new first";
            std::ofstream(second.writePath()) << "new second";
            fs::remove_all(path("b"));
            EXPECT_THROW(envcli::commitTogether({&first, &second}), envcli::CliError);
        }
        if (existed) {
            EXPECT_EQ(slurp(path("a/first")), "old first");
        } else {
            EXPECT_FALSE(fs::exists(path("a/first")));
        }
        EXPECT_FALSE(anyTemporary(dir));
        fs::remove_all(path("a"));
    }
}

// A batch with more files in flight than any fixed table would hold: Ctrl-C leaves none.
TEST_F(Outputs, InterruptedWideBatchLeavesNoTemporaryFile) {
    constexpr int kFiles = 260;
    const std::string start = wavStart(dir, 400000, 20000);
    std::vector<std::string> args = {
        "render",   "-o",   "rendered", "--jobs", std::to_string(kFiles),
        "--plugin", kProbe, "--quiet"};
    fs::create_directory(path("live"));
    for (int i = 0; i < kFiles; ++i) {
        const fs::path fifo = path("live") / ("f" + std::to_string(i) + ".wav");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        args.push_back(fifo.string());
    }
    std::vector<std::unique_ptr<Feeder>> feeders;
    for (int i = 0; i < kFiles; ++i) {
        feeders.push_back(
            std::make_unique<Feeder>(path("live") / ("f" + std::to_string(i) + ".wav"), start));
    }
    Child child({args}, dir);
    const auto inFlight = [&] {
        return fs::exists(path("rendered"))
                   ? unnamedFiles(child.pid()).size() + temporaries(path("rendered"))
                   : 0;
    };
    EXPECT_TRUE(waitFor([&] { return inFlight() == kFiles; }, 60s))
        << inFlight() << " temporary files";
    ::kill(child.pid(), SIGINT);
    const ToolRun result = child.finish();
    EXPECT_EQ(result.status, 128 + SIGINT) << result.err;
    EXPECT_EQ(temporaries(dir), 0u);
}

class StoppedBatch : public Outputs, public ::testing::WithParamInterface<int> {};

// A batch stopped by a signal mid-way: the file it finished has its line, the two it was in the
// middle of have none (they did not fail), and nothing is left under a temporary name.
TEST_P(StoppedBatch, ReportsWhatItFinishedAndLeavesNothing) {
    const int signal = GetParam();
    writeAudio(path("done.wav"), testSignal(64));
    const std::string start = wavStart(dir, 400000, 20000);
    std::vector<std::string> args = {"render",   "-o",       "rendered", "--jobs",
                                     "3",        "--plugin", kProbe,     "--quiet",
                                     "--report", "r.jsonl",  "done.wav"};
    std::vector<std::unique_ptr<Feeder>> feeders;
    for (const char* fifo : {"live0.wav", "live1.wav"}) {
        ASSERT_EQ(::mkfifo(path(fifo).c_str(), 0644), 0);
        args.push_back(fifo);
        feeders.push_back(std::make_unique<Feeder>(path(fifo), start));
    }
    Child child({args}, dir);
    ASSERT_TRUE(waitFor([&] {
        return unnamedFiles(child.pid()).size() + temporaries(dir) == 2 &&
               lineCount(slurp(path("r.jsonl"))) == 1;
    }));
    ::kill(child.pid(), signal);
    const ToolRun stopped = child.finish();
    EXPECT_EQ(stopped.status, 128 + signal) << stopped.err;
    const std::vector<nlohmann::json> lines = reportLines(slurp(path("r.jsonl")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["input"], "done.wav");
    EXPECT_EQ(lines[0]["status"], "ok");
    EXPECT_EQ(stopped.err.find("error"), std::string::npos) << stopped.err;
    if (signal != SIGKILL) {
        EXPECT_EQ(temporaries(dir), 0u);
    }
    // A SIGKILL leaves no unnamed file; a named one (a file system without them) goes with the
    // next run into the folder.
    EXPECT_EQ(tool({"render", "done.wav", "rendered/again.wav", "--plugin", kProbe}).status, 0);
    EXPECT_EQ(temporaries(dir), 0u);
}

INSTANTIATE_TEST_SUITE_P(Batch, StoppedBatch, ::testing::Values(SIGINT, SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// What killed runs left under this tool's temporary names is removed by the next run into the
// folder, a batch or a single render, which says so; a temporary file that a live run holds,
// and names of other kinds, stay.
TEST_F(Outputs, NextRunRemovesWhatKilledRunsLeft) {
    fs::create_directory(path("rendered"));
    const fs::path left = path("rendered/.envfilter-0123456789abcdef.part");
    const fs::path held = path("rendered/.envfilter-fedcba9876543210.part");
    const fs::path other = path("rendered/.envfilter-1234-5.part");
    std::ofstream(held) << "being written";
    std::ofstream(other) << "not of this kind";
    const int holder = ::open(held.c_str(), O_RDONLY);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", "-o", "rendered", "in.wav", "--plugin", kProbe},
          std::vector<std::string>{"render", "in.wav", "rendered/one.wav", "--plugin", kProbe}}) {
        std::ofstream(left) << "partial";
        const ToolRun run = tool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("rendered: removed 1 unfinished temporary file"), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(left));
        EXPECT_TRUE(fs::exists(held));
        EXPECT_TRUE(fs::exists(other));
    }
    ::close(holder);
}

// Two -n batches into one folder: an output that the other run put in place while this one
// rendered it is kept, not a failure.
TEST_F(Outputs, NoClobberBatchKeepsWhatAnotherRunWroteFirst) {
    ASSERT_EQ(::mkfifo(path("live.wav").c_str(), 0644), 0);
    const std::string wav = slurp(path("in.wav"));
    Feeder feeder(path("live.wav"), wav.substr(0, 40000));
    Child child(
        {{"render", "-o", "rendered", "-n", "--plugin", kProbe, "--report", "-", "live.wav"}}, dir);
    ASSERT_TRUE(waitFor([&] { return writing(child.pid(), dir); }));
    std::ofstream(path("rendered/live.wav")) << "the other run's output";
    feeder.finish(wav.substr(40000));
    const ToolRun run = child.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<nlohmann::json> lines = reportLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(lines[0]["status"], "skipped");
    EXPECT_NE(run.err.find("kept rendered/live.wav (another run wrote it first"), std::string::npos)
        << run.err;
    EXPECT_EQ(slurp(path("rendered/live.wav")), "the other run's output");
}

// On a full disk (here a file size limit) the report still ends in a whole line: a line the
// system takes only part of is cut off again.
TEST_F(Outputs, ReportEndsInAWholeLineWhenTheDiskIsFull) {
    Launch launch{{"render", "-o", "rendered", "--plugin", kProbe, "--quiet", "--jobs", "1",
                   "--report", "r.jsonl"}};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "input " + std::to_string(i) + ".wav";
        writeAudio(path(name), testSignal(16, 1));
        launch.args.push_back(name);
    }
    launch.fileSizeLimit = 1500;
    const ToolRun run = runBounded(launch, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("r.jsonl: cannot write the report: File too large"), std::string::npos)
        << run.err;
    const std::string report = slurp(path("r.jsonl"));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back(), '\n');
    EXPECT_EQ(reportLines(report).size(), static_cast<std::size_t>(lineCount(report)));
}

// An input cut short while it is read fails: its output would hold part of a file that no
// longer is. The render is held mid-way by its output, a FIFO read a little at a time.
TEST_F(Outputs, InputCutShortWhileReadFails) {
    writeAudio(path("long.wav"), testSignal(400000));  // 3.2 MB
    ASSERT_EQ(::mkfifo(path("out.au").c_str(), 0644), 0);
    Child child({{"render", "long.wav", "out.au", "--plugin", kProbe, "--report", "r.jsonl"}}, dir);
    const int fifo = ::open(path("out.au").c_str(), O_RDONLY);
    ASSERT_GE(fifo, 0);
    char buffer[65536];
    ASSERT_GT(::read(fifo, buffer, sizeof buffer), 0);
    fs::resize_file(path("long.wav"), 1000000);
    while (::read(fifo, buffer, sizeof buffer) > 0) {
    }
    ::close(fifo);
    const ToolRun run = child.finish();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("long.wav: the file was cut short while it was read"), std::string::npos)
        << run.err;
    const std::vector<nlohmann::json> lines = reportLines(slurp(path("r.jsonl")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["status"], "failed");
}

// --- the progress line ---------------------------------------------------------------------------

// The tool on a pseudo-terminal of `columns` columns with TERM as given: all it showed.
std::string onTerminal(const std::vector<std::string>& args, const fs::path& scratch, int columns,
                       const char* term, int* status = nullptr) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::setenv("TERM", term, 1);
        ::unsetenv("COLUMNS");
        if (::chdir(scratch.c_str()) != 0) {
            ::_exit(127);
        }
        execTool(argv);
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(master);
    int wait = 0;
    ::waitpid(child, &wait, 0);
    if (status != nullptr) {
        *status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    }
    return shown;
}

// AU (or a WAV stream) onto a terminal: written through to its end, not "Illegal seek" at the
// end, where libsndfile would go back to fill in the size.
TEST_F(Outputs, StreamOntoATerminal) {
    for (const char* ext : {"au", "wav"}) {
        int status = -1;
        const std::string shown =
            onTerminal({"render", "in.wav", "-", "--ext", ext, "--plugin", kProbe, "--quiet"}, dir,
                       80, "xterm", &status);
        EXPECT_EQ(status, 0) << ext << ": "
                             << shown.substr(shown.size() > 200 ? shown.size() - 200 : 0);
        EXPECT_EQ(shown.find("error"), std::string::npos) << ext;
        EXPECT_GT(shown.size(), 20000u * 4) << ext;  // the audio came through
    }
}

TEST_F(Progress, FitsTheTerminal) {
    const std::string name = std::string(90, 'x') + ".wav";
    writeAudio(path(name), testSignal(400000));
    const std::string shown =
        onTerminal({"render", name, "out.wav", "--plugin", kProbe}, dir, 40, "xterm");
    ASSERT_NE(shown.find('%'), std::string::npos) << shown;
    // Each redraw: carriage return, clear to the end of the line, then at most 39 columns.
    std::size_t at = 0;
    int redraws = 0;
    while ((at = shown.find("\r\033[K", at)) != std::string::npos) {
        at += 4;
        const std::size_t end = shown.find_first_of("\r\n", at);
        const std::string line = shown.substr(at, end == std::string::npos ? end : end - at);
        if (line.find('%') != std::string::npos) {  // not the messages after the last clear
            EXPECT_LE(line.size(), 39u) << line;
            ++redraws;
        }
    }
    EXPECT_GT(redraws, 0) << shown;
}

TEST_F(Progress, DumbTerminalGetsPlainLines) {
    writeAudio(path("long.wav"), testSignal(400000));
    const std::string shown =
        onTerminal({"render", "long.wav", "out.wav", "--plugin", kProbe}, dir, 80, "dumb");
    EXPECT_EQ(shown.find('\033'), std::string::npos) << shown;
    // The terminal turns each \n into \r\n: a \r of any other kind would be a redraw.
    for (std::size_t at = shown.find('\r'); at != std::string::npos;
         at = shown.find('\r', at + 1)) {
        EXPECT_EQ(shown.substr(at, 2), "\r\n") << shown;
    }
    EXPECT_NE(shown.find("long.wav ["), std::string::npos) << shown;
    EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
}

// A batch's last plain line counts every file, the last one too.
TEST_F(Progress, DumbTerminalEndsOnTheTrueCount) {
    std::vector<std::string> args = {"render", "-o", "rendered", "--plugin", kProbe, "--jobs", "4"};
    for (int i = 0; i < 20; ++i) {
        const std::string name = "f" + std::to_string(i) + ".wav";
        writeAudio(path(name), testSignal(20000, 1));
        args.push_back(name);
    }
    const std::string shown = onTerminal(args, dir, 80, "dumb");
    const std::size_t last = shown.rfind(" files");
    ASSERT_NE(last, std::string::npos) << shown;
    const std::size_t start = shown.rfind('\n', last);
    const std::string line = shown.substr(start + 1, last - start + 5);
    EXPECT_NE(line.find("100%  20/20 files"), std::string::npos) << shown;
}

// --- messages, the batch's status, the demo ------------------------------------------------------

TEST_F(Messages, CommandsAndTheirAbsence) {
    const ToolRun none = tool({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("Usage: envfilter"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("render"), std::string::npos) << none.err;

    const ToolRun unknown = tool({"foo"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(lineCount(unknown.err), 1) << unknown.err;
    EXPECT_NE(unknown.err.find("'foo' is not a command"), std::string::npos) << unknown.err;
}

// A file's error is the same in a batch as alone: the same status, and a line naming the file.
TEST_F(Messages, BatchErrorNamesItsFileWithTheStatusItHasAlone) {
    const ToolRun alone = tool({"render", "in.wav", "alone.wav", "--format", "vorbis"});
    ASSERT_NE(alone.status, 0);
    const ToolRun batch = tool({"render", "-o", "out", "in.wav", "--format", "vorbis"});
    EXPECT_EQ(batch.status, alone.status) << batch.err;
    EXPECT_NE(batch.err.find("envfilter: error: out/in.wav: "), std::string::npos) << batch.err;
    EXPECT_NE(alone.err.find("envfilter: error: alone.wav: "), std::string::npos) << alone.err;
}

// Control characters in a file name are shown escaped: in errors, in what was written, in the
// progress line (a raw ESC[31m would leave the terminal red, a newline would break the line).
TEST_F(Messages, ControlCharactersInNamesAreEscaped) {
    const std::string name = "red\x1b[31m\nline\x7f.wav";
    const std::string shown = "red\\x1B[31m\\nline\\x7F.wav";
    const ToolRun missing = tool({"render", name, "out.wav"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(lineCount(missing.err), 1) << missing.err;
    EXPECT_NE(missing.err.find("envfilter: error: " + shown + ": No such file"), std::string::npos)
        << missing.err;

    writeAudio(path(name), testSignal(400000));
    const ToolRun wrote = tool({"render", "in.wav", name, "--plugin", kProbe, "--force"});
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    EXPECT_NE(wrote.err.find("wrote " + shown + " ("), std::string::npos) << wrote.err;

    const std::string screen =
        onTerminal({"render", name, "out.wav", "--plugin", kProbe}, dir, 200, "xterm");
    EXPECT_EQ(screen.find("\x1b[31m"), std::string::npos) << screen;
    EXPECT_NE(screen.find(shown + " ["), std::string::npos) << screen;
}

// A write that the system refuses is reported with the system's reason, whatever the codec:
// a file-size limit, and a full device (made in the scratch folder, where the system lets us).
TEST_F(Messages, WriteFailuresGiveTheSystemsReason) {
    writeAudio(path("noise.wav"), [] {
        Audio audio = testSignal(20 * 44100);
        return audio;
    }());
    for (const char* out : {"big.ogg", "big.wav", "big.flac"}) {
        Launch launch{{"render", "noise.wav", out, "--plugin", kProbe}};
        launch.fileSizeLimit = 64 * 1024;
        const ToolRun result = run(launch);
        EXPECT_EQ(result.status, 1) << out;
        EXPECT_NE(result.err.find(std::string(out) + ": "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(path(out)));
    }
    EXPECT_FALSE(anyTemporary(dir));
    if (::mknod(path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "cannot make a device node here (not root)";
    }
    const ToolRun full = run({{"render", "noise.wav", "full", "--ext", "ogg", "--plugin", kProbe}});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
}

TEST_F(Messages, QuietDemoPrintsNothing) {
    const ToolRun demo = tool({"demo", "show", "-q"});
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_EQ(demo.out + demo.err, "");
    EXPECT_TRUE(fs::exists(path("show/demo.png")));
}

}  // namespace
