// Plays a stereo file into a JACK client's inputs and records that client's outputs, on a
// running JACK server, and counts the server's xruns meanwhile:
//
//   jack_loop CLIENT IN.wav OUT.wav
//   jack_loop --transport LEFT RIGHT IN.wav OUT.wav
//
// Two clients of our own, a player and a recorder, so that the graph runs player, CLIENT,
// recorder in one cycle without a loop. CLIENT's ports are taken by the LV2 symbols that jalv
// names them with (in_left, in_right, out_left, out_right). Playing starts at a cycle's first
// frame; the recorder keeps what arrives from that frame on, as many frames as the file has,
// and writes OUT.wav (32-bit float, the server's rate). Exits with 0 when everything was
// recorded and no xrun happened while the file played, 1 otherwise, 2 on errors. Xruns while
// the clients join the graph and are connected, before playing starts, are counted apart: JACK
// reports them as the graph changes, before any audio flows through it.
//
// With --transport, a host plays a session of its own: jack_loop plays nothing; it records the
// output ports LEFT and RIGHT from a cycle before it starts the JACK transport, one second longer
// than IN.wav (of which only the length and rate count).
#include <jack/jack.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Loop {
    std::vector<float> input;   // interleaved stereo
    std::vector<float> output;  // interleaved stereo
    std::size_t frames = 0;
    jack_port_t* playPorts[2] = {};
    jack_port_t* recordPorts[2] = {};
    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    bool transport = false;  // records a host's own playing, plays nothing
    std::atomic<bool> go{false};
    std::atomic<bool> started{false};
    std::atomic<jack_nframes_t> startFrame{0};
    std::atomic<std::size_t> recorded{0};
    std::atomic<int> xruns{0};
};

int play(jack_nframes_t count, void* arg) {
    Loop& loop = *static_cast<Loop*>(arg);
    float* out[2] = {static_cast<float*>(jack_port_get_buffer(loop.playPorts[0], count)),
                     static_cast<float*>(jack_port_get_buffer(loop.playPorts[1], count))};
    const jack_nframes_t now = jack_last_frame_time(loop.player);
    if (!loop.started.load() && loop.go.load()) {
        loop.startFrame.store(now);
        loop.started.store(true);
    }
    for (jack_nframes_t i = 0; i < count; ++i) {
        std::size_t frame = loop.frames;
        if (loop.started.load()) {
            frame = static_cast<std::size_t>(
                        static_cast<jack_nframes_t>(now - loop.startFrame.load())) +
                    i;
        }
        const bool playing = !loop.transport && frame < loop.frames;
        out[0][i] = playing ? loop.input[2 * frame] : 0.0f;
        out[1][i] = playing ? loop.input[2 * frame + 1] : 0.0f;
    }
    return 0;
}

int record(jack_nframes_t count, void* arg) {
    Loop& loop = *static_cast<Loop*>(arg);
    if (!loop.started.load()) {
        return 0;
    }
    const float* in[2] = {static_cast<float*>(jack_port_get_buffer(loop.recordPorts[0], count)),
                          static_cast<float*>(jack_port_get_buffer(loop.recordPorts[1], count))};
    const jack_nframes_t now = jack_last_frame_time(loop.recorder);
    const auto first =
        static_cast<std::size_t>(static_cast<jack_nframes_t>(now - loop.startFrame.load()));
    std::size_t kept = loop.recorded.load();
    for (jack_nframes_t i = 0; i < count; ++i) {
        const std::size_t frame = first + i;
        if (frame < loop.frames) {
            loop.output[2 * frame] = in[0][i];
            loop.output[2 * frame + 1] = in[1][i];
            kept = frame + 1;
        }
    }
    loop.recorded.store(kept);
    return 0;
}

int countXrun(void* arg) {
    static_cast<Loop*>(arg)->xruns.fetch_add(1);
    return 0;
}

jack_client_t* openClient(const char* name) {
    jack_status_t status;
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "jack_loop: cannot open client %s (status 0x%x)\n", name,
                     static_cast<unsigned>(status));
    }
    return client;
}

bool connect(jack_client_t* client, const std::string& from, const std::string& to) {
    if (jack_connect(client, from.c_str(), to.c_str()) != 0) {
        std::fprintf(stderr, "jack_loop: cannot connect %s to %s\n", from.c_str(), to.c_str());
        return false;
    }
    return true;
}

// Reads the stereo file to play; the recording is made as long.
bool readInput(const char* path, Loop& loop, int& rate) {
    SF_INFO info{};
    SNDFILE* in = sf_open(path, SFM_READ, &info);
    if (in == nullptr || info.channels != 2) {
        std::fprintf(stderr, "jack_loop: %s is no stereo sound file\n", path);
        return false;
    }
    loop.frames = static_cast<std::size_t>(info.frames);
    if (loop.transport) {
        loop.frames += static_cast<std::size_t>(info.samplerate);
    }
    loop.input.resize(2 * loop.frames);
    loop.output.assign(2 * loop.frames, 0.0f);
    sf_readf_float(in, loop.input.data(), info.frames);  // the second more stays silent
    sf_close(in);
    rate = info.samplerate;
    return true;
}

// The player and the recorder, with their ports and callbacks, active.
bool openClients(Loop& loop, int fileRate) {
    loop.player = openClient("envfilter-player");
    loop.recorder = openClient("envfilter-recorder");
    if (loop.player == nullptr || loop.recorder == nullptr) {
        return false;
    }
    const jack_nframes_t rate = jack_get_sample_rate(loop.player);
    if (static_cast<int>(rate) != fileRate) {
        std::fprintf(stderr, "jack_loop: the server runs at %u Hz, the file is at %d Hz\n", rate,
                     fileRate);
        return false;
    }
    const char* sides[2] = {"left", "right"};
    for (int c = 0; c < 2; ++c) {
        loop.playPorts[c] =
            jack_port_register(loop.player, (std::string("out_") + sides[c]).c_str(),
                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop.recordPorts[c] =
            jack_port_register(loop.recorder, (std::string("in_") + sides[c]).c_str(),
                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (loop.playPorts[c] == nullptr || loop.recordPorts[c] == nullptr) {
            std::fprintf(stderr, "jack_loop: cannot register ports\n");
            return false;
        }
    }
    jack_set_process_callback(loop.player, play, &loop);
    jack_set_process_callback(loop.recorder, record, &loop);
    jack_set_xrun_callback(loop.player, countXrun, &loop);
    if (jack_activate(loop.player) != 0 || jack_activate(loop.recorder) != 0) {
        std::fprintf(stderr, "jack_loop: cannot activate\n");
        return false;
    }
    return true;
}

// Player to the target's inputs, the target's outputs to the recorder.
bool connectThrough(const Loop& loop, const std::string& target) {
    for (const std::string side : {"left", "right"}) {
        if (!connect(loop.player, "envfilter-player:out_" + side, target + ":in_" + side) ||
            !connect(loop.player, target + ":out_" + side, "envfilter-recorder:in_" + side)) {
            return false;
        }
    }
    return true;
}

// LEFT and RIGHT to the recorder.
bool connectFrom(const Loop& loop, const std::string& left, const std::string& right) {
    return connect(loop.recorder, left, "envfilter-recorder:in_left") &&
           connect(loop.recorder, right, "envfilter-recorder:in_right");
}

// Writes the recording: 32-bit float at the server's rate.
bool writeOutput(const char* path, const Loop& loop, jack_nframes_t rate) {
    SF_INFO outInfo{};
    outInfo.samplerate = static_cast<int>(rate);
    outInfo.channels = 2;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(path, SFM_WRITE, &outInfo);
    if (out == nullptr) {
        std::fprintf(stderr, "jack_loop: cannot write %s\n", path);
        return false;
    }
    sf_writef_float(out, loop.output.data(), static_cast<sf_count_t>(loop.frames));
    sf_close(out);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Loop loop;
    loop.transport = argc == 6 && std::string(argv[1]) == "--transport";
    if (argc != 4 && !loop.transport) {
        std::fprintf(stderr,
                     "usage: jack_loop CLIENT IN.wav OUT.wav\n"
                     "       jack_loop --transport LEFT RIGHT IN.wav OUT.wav\n");
        return 2;
    }
    char** files = argv + (loop.transport ? 4 : 2);
    int fileRate = 0;
    if (!readInput(files[0], loop, fileRate) || !openClients(loop, fileRate) ||
        !(loop.transport ? connectFrom(loop, argv[2], argv[3]) : connectThrough(loop, argv[1]))) {
        return 2;
    }
    const jack_nframes_t rate = jack_get_sample_rate(loop.player);

    // Let the graph settle after the connections, then play the file once and a little more.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int xrunsBefore = loop.xruns.load();
    loop.go.store(true);
    if (loop.transport) {
        // Recording from a cycle before the transport's start: the host's first frame is in it.
        for (int wait = 0; wait < 400 && !loop.started.load(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        jack_transport_start(loop.player);
    }
    const auto seconds = static_cast<double>(loop.frames) / rate;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000.0) + 10000);
    while (loop.recorded.load() < loop.frames && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (loop.transport) {
        jack_transport_stop(loop.player);
    }
    jack_deactivate(loop.recorder);
    jack_deactivate(loop.player);
    const jack_nframes_t period = jack_get_buffer_size(loop.player);
    const int xruns = loop.xruns.load() - xrunsBefore;
    jack_client_close(loop.recorder);
    jack_client_close(loop.player);

    if (!writeOutput(files[1], loop, rate)) {
        return 2;
    }
    std::printf(
        "jack_loop: %zu of %zu frames recorded at %u Hz, %u-frame period, %d xruns"
        " (%d while connecting)\n",
        loop.recorded.load(), loop.frames, rate, period, xruns, xrunsBefore);
    return loop.recorded.load() == loop.frames && xruns == 0 ? 0 : 1;
}
