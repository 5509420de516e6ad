// The LV2 plug-in's run() beside the VST build's processReplacing and beside Debian's LV2
// envelope filters and auto-wahs, in nanoseconds per stereo frame, all in one run on the same
// music-like input at 44.1 kHz, blocks of 64 and 512 frames, each plug-in at its defaults:
//
//   build/bench/envfilter_lv2_bench [--benchmark_repetitions=N] [other Google Benchmark flags]
//
// The LV2 plug-ins are loaded with lilv from their bundles (ours from the build tree). A mono
// peer runs as two instances, one per channel, as a host runs it on a stereo track. A peer that
// is not installed is left out. At the end a table: our LV2 over the VST build, and the fastest
// peer over the VST build.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/best_runs.h"
#include "bench/vst_run.h"
#include "host/plugin_instance.h"
#include "tests/support/signals.h"

namespace {

using envbench::setFrameRate;
using envbench::withBest;

constexpr std::size_t kFrames = 32768;  // one pass over the input per iteration
constexpr double kRate = 44100.0;
// Both sizes divide kFrames, so the block loops end exactly at the signal's end: 512 calls of 64
// frames or 64 calls of 512.
const std::int64_t kBlocks[] = {64, 512};

struct Candidate {
    const char* name;    // in the benchmark's name and the table
    // Written without a trailing slash; findPlugin appends it.
    const char* bundle;  // folder
    const char* uri;
};

const Candidate kOurs = {"envelopefilter_lv2", ENVFILTER_LV2_BUNDLE,
                         "urn:envelopefilter:lv2:envelopefilter"};
const Candidate kPeers[] = {
    {"calf_envelopefilter", "/usr/lib/lv2/calf.lv2",
     "http://calf.sourceforge.net/plugins/EnvelopeFilter"},
    {"fomp_autowah", "/usr/lib/lv2/fomp.lv2", "http://drobilla.net/plugins/fomp/autowah"},
    {"guitarix_autowah", "/usr/lib/lv2/gxautowah.lv2",
     "http://guitarix.sourceforge.net/plugins/gxautowah#autowah"},
};

// Built on the first call and then shared, so the VST and LV2 runs start from identical samples.
const envtest::StereoSignal& music() {
    static const envtest::StereoSignal signal = envtest::musicLike(kFrames);
    return signal;
}

// --- The VST build, as the engine benchmark calls it.

void vstRun(benchmark::State& state, std::int64_t block) {
    std::string error;
    // Static, so the library is opened once and stays loaded across block sizes and repetitions,
    // while the host and the plug-in instance below are made anew for each call.
    static std::unique_ptr<envhost::PluginLibrary> library =
        envhost::PluginLibrary::open(ENVFILTER_PLUGIN_PATH, &error);
    envhost::Host host;
    auto plugin = library ? envhost::PluginInstance::create(*library, host, &error) : nullptr;
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    envbench::timeVstBlocks(state, *plugin, music(), block);
}

// --- LV2 plug-ins through lilv.

class UridMap {
public:
    // Gives a URI the same id whenever it is asked for. Entries are never removed, so size + 1 is
    // always unused: the first URI gets 1, the second 2. Counting starts at 1 because LV2 reserves
    // 0 for "no URID".
    LV2_URID map(const char* uri) {
        auto found = ids_.find(uri);
        if (found != ids_.end()) {
            return found->second;
        }
        const auto id = static_cast<LV2_URID>(ids_.size() + 1);
        ids_.emplace(uri, id);
        return id;
    }
    // The C callback that plug-ins call. It has no `this`, so the handle must be the UridMap
    // itself, as Lv2Runner's constructor sets it.
    static LV2_URID mapEntry(LV2_URID_Map_Handle handle, const char* uri) {
        return static_cast<UridMap*>(handle)->map(uri);
    }

private:
    std::map<std::string, LV2_URID> ids_;
};

// Created on first use and kept until the process ends: the plug-in pointers that findPlugin
// caches belong to this world and would dangle if it were freed.
LilvWorld* world() {
    static LilvWorld* loaded = lilv_world_new();
    return loaded;
}

// One map for all instances, so the atom types that run() writes carry the same ids the plug-ins
// were given when they mapped those URIs.
UridMap& uridMap() {
    static UridMap map;
    return map;
}

// Looks a plug-in up by URI after loading its bundle. The answer is cached, null included, so
// repetitions and the second block size neither load the bundle again nor search again for a peer
// that is not there.
const LilvPlugin* findPlugin(const Candidate& candidate) {
    static std::map<std::string, const LilvPlugin*> found;
    auto known = found.find(candidate.uri);
    if (known != found.end()) {
        return known->second;
    }
    // A bundle's URI must end in a slash, since the files in the bundle are resolved relative to
    // it.
    LilvNode* bundle =
        lilv_new_file_uri(world(), nullptr, (std::string(candidate.bundle) + "/").c_str());
    lilv_world_load_bundle(world(), bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world(), candidate.uri);
    // The nodes made here are the caller's to free; the plug-in belongs to the world and must not
    // be freed.
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), uri);
    lilv_node_free(uri);
    found[candidate.uri] = plugin;
    return plugin;
}

// One instance with every port connected: controls at their defaults, audio inputs beyond two
// (a side chain) to silence, atom ports to empty sequences.
class Lv2Runner {
public:
    explicit Lv2Runner(const LilvPlugin* plugin) {
        LilvWorld* w = world();
        LilvNode* audioClass = lilv_new_uri(w, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri(w, LV2_CORE__ControlPort);
        LilvNode* inputClass = lilv_new_uri(w, LV2_CORE__InputPort);
        LilvNode* atomClass = lilv_new_uri(w, LV2_ATOM__AtomPort);

        // The map and its feature are members, not locals, so the pointers handed to the plug-in
        // stay valid as long as the instance does.
        map_.handle = &uridMap();
        map_.map = UridMap::mapEntry;
        mapFeature_.URI = LV2_URID__map;
        mapFeature_.data = &map_;
        const LV2_Feature* features[] = {&mapFeature_, nullptr};
        instance_ = lilv_plugin_instantiate(plugin, kRate, features);

        const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
        std::vector<float> defaults(ports), minimums(ports), maximums(ports);
        lilv_plugin_get_port_ranges_float(plugin, minimums.data(), maximums.data(),
                                          defaults.data());
        // Sized before any port is connected and never resized afterwards: the plug-in holds
        // addresses of these elements, and a reallocation would leave it reading freed memory.
        controls_.assign(ports, 0.0f);
        atoms_.resize(ports);
        silence_.assign(kFrames, 0.0f);
        for (std::uint32_t i = 0; instance_ != nullptr && i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const bool input = lilv_port_is_a(plugin, port, inputClass);
            if (lilv_port_is_a(plugin, port, audioClass)) {
                (input ? audioIn_ : audioOut_).push_back(i);
            } else if (lilv_port_is_a(plugin, port, controlClass)) {
                // lilv reports a missing default as NaN, which is unequal to itself. A default of
                // 0.5 is therefore taken as it is, while NaN gives way to the port's minimum.
                controls_[i] = defaults[i] == defaults[i] ? defaults[i] : minimums[i];
                lilv_instance_connect_port(instance_, i, &controls_[i]);
            } else if (lilv_port_is_a(plugin, port, atomClass)) {
                atoms_[i].assign(1024, 0);
                atomInputs_.push_back({i, input});
                lilv_instance_connect_port(instance_, i, atoms_[i].data());
            }
        }
        // Starts at the third audio input; the first two are connected in run(). The inputs can
        // share one buffer, which at kFrames samples is longer than any block.
        for (std::size_t k = 2; k < audioIn_.size(); ++k) {
            lilv_instance_connect_port(instance_, audioIn_[k], silence_.data());
        }
        lilv_node_free(audioClass);
        lilv_node_free(controlClass);
        lilv_node_free(inputClass);
        lilv_node_free(atomClass);
        if (instance_ != nullptr) {
            lilv_instance_activate(instance_);
        }
    }
    ~Lv2Runner() {
        // Instantiation may have failed, leaving nothing to release. Otherwise deactivate answers
        // the constructor's activate and has to come before the free.
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
    }
    // A copy would free the same instance twice, and its plug-in would still point into the
    // original's controls and atom buffers.
    Lv2Runner(const Lv2Runner&) = delete;
    Lv2Runner& operator=(const Lv2Runner&) = delete;

    // Must hold before run() is called, which uses the first audio input and output without
    // checking that they exist.
    bool ok() const { return instance_ != nullptr && !audioIn_.empty() && !audioOut_.empty(); }
    bool stereo() const { return audioIn_.size() >= 2 && audioOut_.size() >= 2; }

    // The channels this instance takes: both for a stereo plug-in, `left` or `right` for a mono
    // one.
    void run(const float* left, const float* right, float* outLeft, float* outRight,
             std::uint32_t frames) {
        // Headers are rewritten before each call because a plug-in replaces an output's header
        // with what it wrote. An empty input sequence has just its 8-byte body; an output
        // announces its capacity as a Chunk, 8192 - 8 = 8184 bytes.
        for (const auto& atom : atomInputs_) {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms_[atom.first].data());
            if (atom.second) {
                sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
                sequence->atom.type = uridMap().map(LV2_ATOM__Sequence);
            } else {
                sequence->atom.size =
                    static_cast<std::uint32_t>(1024 * sizeof(std::uint64_t) - sizeof(LV2_Atom));
                sequence->atom.type = uridMap().map(LV2_ATOM__Chunk);
            }
        }
        // Reconnected on each call, since the caller's pointers advance by a block each time. The
        // cast is needed because LV2 connects inputs and outputs alike through a non-const
        // pointer.
        lilv_instance_connect_port(instance_, audioIn_[0], const_cast<float*>(left));
        lilv_instance_connect_port(instance_, audioOut_[0], outLeft);
        // A mono instance never touches `right` or `outRight`, so its caller may pass null for
        // them.
        if (stereo()) {
            lilv_instance_connect_port(instance_, audioIn_[1], const_cast<float*>(right));
            lilv_instance_connect_port(instance_, audioOut_[1], outRight);
        }
        lilv_instance_run(instance_, frames);
    }

private:
    LilvInstance* instance_ = nullptr;
    LV2_URID_Map map_{};
    LV2_Feature mapFeature_{};
    std::vector<float> controls_;
    std::vector<std::vector<std::uint64_t>> atoms_;  // 8 KiB each, aligned for atoms
    // Port index, and whether the port is an input; output atom ports are listed here too.
    std::vector<std::pair<std::uint32_t, bool>> atomInputs_;
    // Port indices in the plug-in's own order; the first two of each are taken as left and right.
    std::vector<std::uint32_t> audioIn_, audioOut_;
    std::vector<float> silence_;
};

// Times one plug-in at one block size. Lookup, instantiation and buffers come before the loop, so
// they stay out of the measurement; a plug-in that is absent or unusable is skipped with a message
// and gets no figure in the table.
void lv2Run(benchmark::State& state, const Candidate* candidate, std::int64_t block) {
    const LilvPlugin* plugin = findPlugin(*candidate);
    if (plugin == nullptr) {
        state.SkipWithError("not installed");
        return;
    }
    Lv2Runner first(plugin);
    if (!first.ok()) {
        state.SkipWithError("cannot instantiate");
        return;
    }
    // A mono plug-in: a second instance for the right channel.
    std::unique_ptr<Lv2Runner> second;
    if (!first.stereo()) {
        second = std::make_unique<Lv2Runner>(plugin);
    }
    envtest::StereoSignal in = music();
    envtest::StereoSignal out(kFrames);
    for (auto _ : state) {
        for (std::size_t done = 0; done < kFrames; done += static_cast<std::size_t>(block)) {
            const auto frames = static_cast<std::uint32_t>(block);
            first.run(in.left.data() + done, in.right.data() + done, out.left.data() + done,
                      out.right.data() + done, frames);
            // The second instance takes the right channel as its first input. Both calls fall
            // within the timed loop, so a mono peer's figure is the cost of a full stereo frame.
            if (second) {
                second->run(in.right.data() + done, nullptr, out.right.data() + done, nullptr,
                            frames);
            }
        }
        benchmark::DoNotOptimize(out.left.data());
        benchmark::DoNotOptimize(out.right.data());
        benchmark::ClobberMemory();
    }
    // An iteration is the whole signal, not one block, which keeps the figures comparable between
    // block sizes.
    setFrameRate(state, kFrames);
}

// The console's report, and the table once every benchmark has run.
class SummaryReporter : public envbench::BestRunsReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nns per stereo frame%s\n%-6s %8s %8s %8s",
                    haveBestRuns() ? " (best of the repetitions)" : "", "block", "vst", "lv2",
                    "lv2/vst");
        for (const Candidate& peer : kPeers) {
            std::printf(" %20s", peer.name);
        }
        std::printf(" %14s\n", "fastest/vst");
        for (std::int64_t block : kBlocks) {
            const std::string b = "/" + std::to_string(block);
            const double vst = value("vst" + b);
            const double lv2 = value(std::string(kOurs.name) + b);
            std::printf("%-6lld %8.2f %8.2f %8.3f", static_cast<long long>(block), vst, lv2,
                        lv2 / vst);
            // Zero stands for "no peer yet". With peers at 12, none and 9 ns it goes 12, 12, 9; if
            // no peer ran it stays 0 and the last column shows 0.00.
            double fastest = 0.0;
            for (const Candidate& peer : kPeers) {
                const double ns = value(std::string(peer.name) + b);
                if (ns > 0.0) {
                    std::printf(" %20.2f", ns);
                    fastest = fastest == 0.0 ? ns : std::min(fastest, ns);
                } else {
                    std::printf(" %20s", "-");
                }
            }
            std::printf(" %14.2f\n", fastest / vst);
        }
    }

private:
    // A benchmark without a figure reads as 0, which the table's `ns > 0.0` test turns into a
    // dash.
    double value(const std::string& name) const { return nsPerFrame(name, 0.0); }
};

}  // namespace

int main(int argc, char** argv) {
    // The names built here, such as "vst/64", are the keys Finalize looks up, so both places must
    // form them alike.
    for (std::int64_t block : kBlocks) {
        const std::string b = "/" + std::to_string(block);
        withBest(benchmark::RegisterBenchmark(("vst" + b).c_str(), vstRun, block));
        withBest(benchmark::RegisterBenchmark((std::string(kOurs.name) + b).c_str(), lv2Run, &kOurs,
                                              block));
        // Registration stores the address of `peer` for a later run; that is sound because the
        // reference names an element of the static table, not a loop copy.
        for (const Candidate& peer : kPeers) {
            withBest(benchmark::RegisterBenchmark((std::string(peer.name) + b).c_str(), lv2Run,
                                                  &peer, block));
        }
    }
    // Removes the flags the library knows from argv, so whatever remains is a mistyped or foreign
    // argument and ends the program before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
