// What envfilter's tests share: a scratch folder, running the built tool (to its end, or bounded
// in time with the streams a test sets up), audio files in and out, and the reference render: the
// plug-in driven directly through the host library, block by block.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/plugin_instance.h"
#include "tests/support/signals.h"

namespace clitest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const std::string kTool = ENVFILTER_CLI_PATH;
// The tool as the first words of a shell command (under the emulator in a cross build).
#if defined(ENVFILTER_TOOL_EMULATOR)
inline const std::string kToolCommand = std::string(ENVFILTER_TOOL_EMULATOR) + " '" + kTool + "'";
#else
inline const std::string kToolCommand = "'" + kTool + "'";
#endif
inline const std::string kPlugin = ENVFILTER_PLUGIN_PATH;
inline const std::string kProbe = ENVFILTER_PROBE_PATH;

struct ToolRun {
    int status;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

inline std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The machine a program file is for (its ELF header's e_machine, bytes 18 and 19), or "" when
// it cannot be read.
inline std::string programMachine(const std::string& program) {
    char header[20] = {};
    std::ifstream file(program, std::ios::binary);
    return file.read(header, sizeof header) ? std::string(header + 18, 2) : std::string();
}

// Replaces this process with argv[0], as execv(argv[0], argv) does. A cross build's tests run
// the tool, or a copy of it, under the build's emulator (ENVFILTER_TOOL_EMULATOR), as the kernel
// cannot run it alone; a program of the build machine (a shell) runs as it is.
inline void execTool(std::vector<char*> argv) {
#if defined(ENVFILTER_TOOL_EMULATOR)
    static const std::string toolMachine = programMachine(kTool);
    if (programMachine(argv[0]) == toolMachine) {
        argv.insert(argv.begin(), const_cast<char*>(ENVFILTER_TOOL_EMULATOR));
        ::execvp(argv[0], argv.data());
    }
#endif
    ::execv(argv[0], argv.data());
}

// Runs the tool with `args`, stdin empty (or the file `input`), stdout and stderr captured (not
// terminals).
inline ToolRun runTool(const std::vector<std::string>& args, const fs::path& scratch,
                       const std::string& tool = kTool, const fs::path& input = "/dev/null") {
    const fs::path out = scratch / ".tool-stdout";
    const fs::path err = scratch / ".tool-stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        const rlimit noCore{0, 0};  // a test that crashes the tool on purpose leaves no core
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (!std::freopen(input.c_str(), "r", stdin) || !std::freopen(out.c_str(), "w", stdout) ||
            !std::freopen(err.c_str(), "w", stderr) || ::chdir(scratch.c_str()) != 0) {
            ::_exit(127);
        }
        execTool(argv);
        ::_exit(127);
    }
    int wait = 0;
    ::waitpid(child, &wait, 0);
    ToolRun run{WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait), slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
}

// A run of the tool with the streams and the state a test sets up, bounded in time.
struct Launch {
    std::vector<std::string> args;
    int stdinFd = -1;   // -1: /dev/null
    int stdoutFd = -1;  // -1: a file, read back into ToolRun::out
    bool ignoreHangup = false;
    bool asNobody = false;                 // as root: run as another user
    rlim_t fileSizeLimit = RLIM_INFINITY;  // with SIGXFSZ ignored: writes fail with EFBIG
};

inline constexpr uid_t kNobody = 65534;

// The tool started as `launch` says, in `scratch`; killed if still running when this ends.
class Child {
public:
    Child(const Launch& launch, const fs::path& scratch)
        : out_(scratch / ".child-stdout"), err_(scratch / ".child-stderr") {
        pid_ = ::fork();
        if (pid_ != 0) {
            return;
        }
        std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
        for (const std::string& arg : launch.args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const int in = launch.stdinFd >= 0 ? launch.stdinFd : ::open("/dev/null", O_RDONLY);
        const int out = launch.stdoutFd >= 0
                            ? launch.stdoutFd
                            : ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(scratch.c_str()) != 0) {
            ::_exit(127);
        }
        for (int fd = 3; fd < 1024; ++fd) {
            ::close(fd);
        }
        if (launch.ignoreHangup) {
            std::signal(SIGHUP, SIG_IGN);
        }
        if (launch.fileSizeLimit != RLIM_INFINITY) {
            const rlimit size{launch.fileSizeLimit, launch.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &size);
            std::signal(SIGXFSZ, SIG_IGN);
        }
        std::signal(SIGPIPE, SIG_DFL);
        if (launch.asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(126);
        }
        execTool(argv);
        ::_exit(127);
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // The run's end, or status -1 after `limit` (the tool is killed then).
    ToolRun finish(std::chrono::seconds limit = 60s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int wait = 0;
        int status = -1;
        while (std::chrono::steady_clock::now() < end) {
            if (::waitpid(pid_, &wait, WNOHANG) == pid_) {
                status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        ToolRun run{status, slurp(out_), slurp(err_)};
        fs::remove(out_);
        fs::remove(err_);
        return run;
    }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
};

// Runs the tool as `launch` says and waits for its end (at most a minute).
inline ToolRun runBounded(const Launch& launch, const fs::path& scratch) {
    Child child(launch, scratch);
    return child.finish();
}

// Whether `condition` came true within `limit`, asked every 5 ms.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

inline int lineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) {
        lines += c == '\n';
    }
    return lines;
}

// A --report's lines, parsed's lines, parsed; a line that is not JSON fails the test.
inline std::vector<nlohmann::json> reportLines(const std::string& text) {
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

// `info --json`'s output, parsed; a parse error fails the test.
inline nlohmann::json infoJson(const ToolRun& run) {
    try {
        return nlohmann::json::parse(run.out);
    } catch (const nlohmann::json::exception& error) {
        ADD_FAILURE() << "not JSON: " << error.what() << "\n" << run.out;
        return nlohmann::json::object();
    }
}

// The value of the parameter of that name in `info --json`, or NaN when it is missing.
inline double jsonParameter(const nlohmann::json& info, const std::string& name) {
    for (const auto& parameter : info.value("parameters", nlohmann::json::array())) {
        if (parameter.value("name", "") == name && parameter["value"].is_number()) {
            return parameter["value"].get<double>();
        }
    }
    ADD_FAILURE() << "no parameter " << name << " in " << info.dump();
    return std::nan("");
}

// Interleaved float frames and what the file said about them.
struct Audio {
    int sampleRate = 44100;
    int channels = 2;
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> samples;

    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / channels; }
    float at(std::int64_t frame, int channel) const {
        return samples[static_cast<std::size_t>(frame * channels + channel)];
    }
};

inline Audio readAudio(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Audio audio;
    if (file == nullptr) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return audio;
    }
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    return audio;
}

inline void writeAudio(const fs::path& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = audio.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_writef_float(file, audio.samples.data(), audio.frames());
    sf_close(file);
}

// Bursts of noise and tone at levels from loud to silent, different on the two channels, so an
// envelope follower has something to follow and a channel swap shows.
inline Audio testSignal(std::int64_t frames, int channels = 2, int sampleRate = 44100) {
    Audio audio;
    audio.sampleRate = sampleRate;
    audio.channels = channels;
    audio.samples.resize(static_cast<std::size_t>(frames * channels));
    envtest::Noise noise(12345);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double level = std::pow(0.5, static_cast<double>((i / 700) % 7));
        for (int c = 0; c < channels; ++c) {
            const double white = noise.next();
            const double tone = std::sin(0.05 * static_cast<double>(i) * (c + 1));
            audio.samples[static_cast<std::size_t>(i * channels + c)] =
                static_cast<float>(0.9 * level * (c == 0 ? 0.7 * tone + 0.3 * white : white));
        }
    }
    return audio;
}

// The reference: the plug-in loaded through the host library and set up as a DAW sets it up
// (open, sample rate, block size, program, parameters, processing on), then fed `block` frames at
// a time through processReplacing. A mono input feeds both inputs and keeps the left output.
struct HostSetup {
    std::string plugin = kPlugin;
    std::int32_t block = 512;
    std::optional<std::int32_t> program;
    std::vector<std::pair<std::int32_t, float>> parameters;
};

inline Audio hostRender(const HostSetup& setup, const Audio& in) {
    std::string error;
    auto library = envhost::PluginLibrary::open(setup.plugin, &error);
    EXPECT_NE(library, nullptr) << error;
    envhost::Host host;
    auto effect = envhost::PluginInstance::create(*library, host, &error);
    EXPECT_NE(effect, nullptr) << error;
    effect->dispatch(effOpen);
    effect->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(in.sampleRate));
    effect->dispatch(effSetBlockSize, 0, setup.block);
    if (setup.program) {
        effect->dispatch(effSetProgram, 0, *setup.program);
    }
    for (const auto& [index, value] : setup.parameters) {
        effect->setParameter(index, value);
    }
    effect->dispatch(effMainsChanged, 0, 1);

    Audio out = in;
    out.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> inL(static_cast<std::size_t>(setup.block)), inR(inL.size());
    std::vector<float> outL(inL.size()), outR(inL.size());
    for (std::int64_t start = 0; start < in.frames(); start += setup.block) {
        const auto length =
            static_cast<std::int32_t>(std::min<std::int64_t>(setup.block, in.frames() - start));
        for (std::int32_t i = 0; i < length; ++i) {
            inL[static_cast<std::size_t>(i)] = in.at(start + i, 0);
            inR[static_cast<std::size_t>(i)] = in.at(start + i, in.channels - 1);
        }
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        effect->processReplacing(inputs, outputs, length);
        for (std::int32_t i = 0; i < length; ++i) {
            const auto frame = static_cast<std::size_t>(start + i);
            const auto k = static_cast<std::size_t>(i);
            if (in.channels == 1) {
                out.samples[frame] = outL[k];
            } else {
                out.samples[2 * frame] = outL[k];
                out.samples[2 * frame + 1] = outR[k];
            }
        }
    }
    effect->dispatch(effMainsChanged, 0, 0);
    effect->close();
    return out;
}

// Bit for bit, with the first difference in the message.
inline ::testing::AssertionResult sameSamples(const Audio& expected, const Audio& actual) {
    if (expected.channels != actual.channels || expected.frames() != actual.frames()) {
        return ::testing::AssertionFailure()
               << "shape: expected " << expected.frames() << " frames x " << expected.channels
               << ", got " << actual.frames() << " x " << actual.channels;
    }
    for (std::size_t i = 0; i < expected.samples.size(); ++i) {
        if (std::memcmp(&expected.samples[i], &actual.samples[i], sizeof(float)) != 0) {
            return ::testing::AssertionFailure()
                   << "first difference at frame "
                   << i / static_cast<std::size_t>(expected.channels) << " channel "
                   << i % static_cast<std::size_t>(expected.channels) << ": expected "
                   << expected.samples[i] << ", got " << actual.samples[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// A fresh folder per test, removed afterwards.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/envfilter-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    ToolRun tool(const std::vector<std::string>& args) { return runTool(args, dir); }
    // With the scratch file `input` as standard input.
    ToolRun toolReading(const std::string& input, const std::vector<std::string>& args) {
        return runTool(args, dir, kTool, dir / input);
    }
    fs::path path(const std::string& name) const { return dir / name; }

    // Every file in the folder, the tool's temporary ones included.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// The suites, by the behaviour they check (so that `ctest -R Presets` selects one); each is a
// fresh folder of its own.
class Commands : public ToolTest {};        // the command line: help, version, the commands
class RenderCommand : public ToolTest {};   // `render` IN OUT
class Batch : public ToolTest {};           // `render -o DIR`
class InfoCommand : public ToolTest {};     // `info`
class DemoCommand : public ToolTest {};     // `demo`
class Settings : public ToolTest {};        // --set, --program, --allow-out-of-range
class Presets : public ToolTest {};         // --preset, --bank, --save-preset, --save-bank
class PluginLocation : public ToolTest {};  // which plug-in library the tool loads
class Containers : public ToolTest {};      // OUT's container and encoding, the input's strings
class Mix : public ToolTest {};             // --mix
class NonFinite : public ToolTest {};       // NaN and infinities, in and out
class Picture : public ToolTest {};         // --plot

}  // namespace clitest
