// Small blocks as hosts hand them out (JACK at 16 to 64 frames, Web Audio at 128, automation
// splits of a few frames): the VST build's processReplacing and the LV2 build's run() beside the
// floor kernel, in nanoseconds per stereo frame, all in one interleaved run:
//
//   taskset -c 3 build/bench/envfilter_small_blocks_bench [--passes N] [--blocks 1,4,16]
//       [--host-flush] [--sweep BLOCK | --sweep-stack BLOCK]
//
// A host's buffers stay where they are from call to call, and so do an instance's state and the
// audio thread's stack, so a placement of them that the processor handled badly would cost every
// call. This program runs four instances of each build, each at its own offset within a page,
// against the host's buffers in three layouts (packed one after the other; 4096 bytes apart, so
// that their addresses alias in their low 12 bits; the outputs in place of the inputs), each
// layout at four shifts, and the calls from four stack depths: 48 placements. It reports for
// each build the worst placement and the best.
//
// Each pass renders the whole test signal in blocks of one size: the host copies each block's
// input into its buffers and calls the plug-in (the floor kernel likewise), and the pass is
// timed as a whole. A pass of every candidate at every placement and block size takes its turn
// before the next pass of any, so that a candidate's passes are spread over the whole run; each
// keeps the fastest of its passes (on a shared machine the least disturbed pass is the truest
// measure, and a spell of disturbance must then last the whole run to spoil a placement).
//
// The caller's MXCSR does not flush subnormals unless --host-flush (as many audio threads do):
// the plug-in then has nothing to set and nothing to restore.
//
// --sweep BLOCK moves the buffers in steps of 64 bytes over 4 KiB, in each layout; --sweep-stack
// BLOCK moves the stack in steps of 16 bytes: one line per offset, each instance of each build.
#include <dlfcn.h>
#include <xmmintrin.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/floor_kernel.h"
#include "effect/parameter_facts.h"
#include "host/plugin_instance.h"
#include "lv2/ports.h"
#include "tests/support/signals.h"

namespace {

constexpr std::size_t kFrames = 16384;  // one pass
constexpr double kRate = 44100.0;
constexpr std::size_t kPage = 4096;
constexpr int kInstances = 4;  // of each build, at different offsets
const std::vector<std::int32_t> kDefaultBlocks = {1, 4, 8, 16, 32, 64, 128, 512};

using Clock = std::chrono::steady_clock;

// --- The host's buffers: four of them (left in, right in, left out, right out) in one arena.

struct Layout {
    const char* name;
    // Byte offsets of the four buffers from the arena's base, given the block's bytes.
    std::size_t (*offset)(int buffer, std::size_t blockBytes);
};

std::size_t roundUp64(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

const Layout kLayouts[] = {
    {"packed",
     [](int b, std::size_t bytes) { return static_cast<std::size_t>(b) * roundUp64(bytes); }},
    {"4k-apart",
     [](int b, std::size_t bytes) {
         return static_cast<std::size_t>(b) * (roundUp64(bytes) + kPage - 1) / kPage * kPage;
     }},
    {"in-place",
     [](int b, std::size_t bytes) { return static_cast<std::size_t>(b % 2) * roundUp64(bytes); }},
};

class HostBuffers {
public:
    HostBuffers() : arena_(static_cast<float*>(std::aligned_alloc(kPage, kArenaBytes))) {
        std::memset(arena_, 0, kArenaBytes);
    }
    ~HostBuffers() { std::free(arena_); }
    HostBuffers(const HostBuffers&) = delete;
    HostBuffers& operator=(const HostBuffers&) = delete;

    // The buffers for blocks of `frames`, in `layout`, all moved by `shift` bytes (a multiple of
    // 4).
    void place(const Layout& layout, std::size_t frames, std::size_t shift) {
        char* base = reinterpret_cast<char*>(arena_) + shift;
        for (int b = 0; b < 4; ++b) {
            buffer_[b] = reinterpret_cast<float*>(base + layout.offset(b, frames * sizeof(float)));
        }
    }
    float** inputs() { return buffer_; }
    float** outputs() { return buffer_ + 2; }

private:
    static constexpr std::size_t kArenaBytes = 16 * kPage + 4 * 512 * sizeof(float) * 4;
    float* arena_;
    float* buffer_[4] = {};
};

// --- The candidates.

std::unique_ptr<envhost::PluginLibrary>& vstLibrary() {
    static std::unique_ptr<envhost::PluginLibrary> library;
    return library;
}

using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);

const LV2_Descriptor* lv2Descriptor() {
    static const LV2_Descriptor* descriptor = [] {
        void* library = dlopen(ENVFILTER_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "%s\n", dlerror());
            std::exit(1);
        }
        auto function = reinterpret_cast<DescriptorFunction>(dlsym(library, "lv2_descriptor"));
        return function == nullptr ? nullptr : function(0);
    }();
    return descriptor;
}

class Lv2Plugin {
public:
    Lv2Plugin() : descriptor_(lv2Descriptor()) {
        static const LV2_Feature* const kNoFeatures[] = {nullptr};
        handle_ = descriptor_->instantiate(descriptor_, kRate, "", kNoFeatures);
        if (handle_ == nullptr) {
            std::fprintf(stderr, "LV2 instantiate failed\n");
            std::exit(1);
        }
        for (const ParameterFacts& facts : kParameterFacts) {
            controls_[facts.index] = static_cast<float>(facts.defaultUnits);
            descriptor_->connect_port(handle_, static_cast<std::uint32_t>(facts.index),
                                      &controls_[facts.index]);
        }
        descriptor_->activate(handle_);
    }
    ~Lv2Plugin() {
        descriptor_->deactivate(handle_);
        descriptor_->cleanup(handle_);
    }
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    // As a host does: once, when the buffers are where they will stay.
    void connect(float** inputs, float** outputs) {
        descriptor_->connect_port(handle_, envlv2::kInLeft, inputs[0]);
        descriptor_->connect_port(handle_, envlv2::kInRight, inputs[1]);
        descriptor_->connect_port(handle_, envlv2::kOutLeft, outputs[0]);
        descriptor_->connect_port(handle_, envlv2::kOutRight, outputs[1]);
    }
    void run(std::uint32_t frames) { descriptor_->run(handle_, frames); }
    const void* address() const { return handle_; }

private:
    const LV2_Descriptor* descriptor_;
    LV2_Handle handle_ = nullptr;
    float controls_[kParameterCount] = {};
};

struct Instances {
    envhost::Host host;
    std::vector<std::unique_ptr<envhost::PluginInstance>> vst;
    std::vector<std::unique_ptr<Lv2Plugin>> lv2;
    std::vector<std::unique_ptr<char[]>> spacers;  // what moves each instance to its own offset

    explicit Instances(int count) {
        for (int k = 0; k < count; ++k) {
            // Spacers of unequal sizes between instances, so that their offsets within a page
            // differ from instance to instance.
            spacers.emplace_back(new char[static_cast<std::size_t>(k) * 1360 + 16]);
            std::string error;
            vst.push_back(envhost::PluginInstance::create(*vstLibrary(), host, &error));
            if (!vst.back()) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::exit(1);
            }
            vst.back()->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
            vst.back()->dispatch(effMainsChanged, 0, 1);
            spacers.emplace_back(new char[static_cast<std::size_t>(k) * 720 + 16]);
            lv2.push_back(std::make_unique<Lv2Plugin>());
        }
    }
};

// --- One pass: the whole signal in blocks of `frames`, the input copied into the host's buffers
// before each call. Gives nanoseconds per frame.

const envtest::StereoSignal& music() {
    static const envtest::StereoSignal signal = envtest::musicLike(kFrames);
    return signal;
}

// The targets of the default program's curve, as the engine would look them up.
const std::vector<float>& floorTargets() {
    static const std::vector<float> targets = [] {
        std::vector<float> t(kFrames);
        for (std::size_t i = 0; i < kFrames; ++i) {
            const float level = std::max(std::fabs(music().left[i]), std::fabs(music().right[i]));
            t[i] = std::min(1.16f, 0.2525f * std::pow(1.25f, std::min(level * 128.0f, 127.0f)));
        }
        return t;
    }();
    return targets;
}

// Where the stack stood at the last shift, for the sweep's report.
std::uintptr_t& stackAt() {
    static std::uintptr_t at = 0;
    return at;
}

// The audio thread's stack moved down by `bytes` for the length of `call`: where a host's
// thread calls from is a placement too (and with address randomisation differs run by run).
template <typename Call>
__attribute__((noinline)) double onStackShiftedBy(std::size_t bytes, Call call) {
    void* moved = __builtin_alloca(bytes + 16);
    __asm__ volatile("" : : "r"(moved) : "memory");
    stackAt() = reinterpret_cast<std::uintptr_t>(moved);
    return call();
}

template <typename Call>
double timePass(HostBuffers& buffers, std::size_t frames, Call call) {
    const envtest::StereoSignal& in = music();
    float** inputs = buffers.inputs();
    const auto start = Clock::now();
    for (std::size_t done = 0; done + frames <= kFrames; done += frames) {
        std::memcpy(inputs[0], in.left.data() + done, frames * sizeof(float));
        std::memcpy(inputs[1], in.right.data() + done, frames * sizeof(float));
        call(done);
    }
    const auto end = Clock::now();
    const std::size_t rendered = kFrames / frames * frames;
    return std::chrono::duration<double, std::nano>(end - start).count() /
           static_cast<double>(rendered);
}

double floorPass(FloorState& state, HostBuffers& buffers, std::size_t frames) {
    float** inputs = buffers.inputs();
    float** outputs = buffers.outputs();
    return timePass(buffers, frames, [&](std::size_t done) {
        floorKernel(state, floorTargets().data() + done, inputs[0], inputs[1], outputs[0],
                    outputs[1], static_cast<std::int32_t>(frames), 0.00036f, 1.95f);
    });
}

double vstPass(envhost::PluginInstance& plugin, HostBuffers& buffers, std::size_t frames) {
    float** inputs = buffers.inputs();
    float** outputs = buffers.outputs();
    return timePass(buffers, frames, [&](std::size_t) {
        plugin.processReplacing(inputs, outputs, static_cast<std::int32_t>(frames));
    });
}

double lv2Pass(Lv2Plugin& plugin, HostBuffers& buffers, std::size_t frames) {
    plugin.connect(buffers.inputs(), buffers.outputs());
    return timePass(buffers, frames,
                    [&](std::size_t) { plugin.run(static_cast<std::uint32_t>(frames)); });
}

// --- What a placement is, and the fastest pass of each.

struct Placement {
    int instance;
    const Layout* layout;
    std::size_t shift;       // bytes the buffers are moved by
    std::size_t stackShift;  // bytes the stack is moved by
};

std::vector<Placement> placements(int instances) {
    std::vector<Placement> all;
    const std::size_t shifts[] = {0, 1088, 2112, 3136};
    for (int k = 0; k < instances; ++k) {
        for (const Layout& layout : kLayouts) {
            for (std::size_t s = 0; s < 4; ++s) {
                all.push_back(
                    {k, &layout, shifts[s], (s * 784 + static_cast<std::size_t>(k) * 208) % kPage});
            }
        }
    }
    return all;
}

std::string describe(const Placement& p) {
    return "#" + std::to_string(p.instance) + " " + p.layout->name + "+" + std::to_string(p.shift) +
           " stack-" + std::to_string(p.stackShift);
}

struct Fastest {
    double ns = std::numeric_limits<double>::infinity();
    void take(double t) { ns = std::min(ns, t); }
};

// The fastest pass of each candidate at each placement, for one block size.
struct BlockTimes {
    Fastest floorNs;
    std::vector<Fastest> vst, lv2;
};

// One pass of every candidate at every placement, for each block size in turn: the passes of a
// candidate are spread over the whole run, beside everyone else's.
void passOverAll(Instances& instances, HostBuffers& buffers,
                 const std::vector<std::int32_t>& blocks, const std::vector<Placement>& all,
                 std::vector<BlockTimes>& times) {
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const auto frames = static_cast<std::size_t>(blocks[b]);
        BlockTimes& t = times[b];
        FloorState floorState;
        for (std::size_t p = 0; p < all.size(); ++p) {
            const Placement& at = all[p];
            buffers.place(*at.layout, frames, at.shift);
            if (p % 4 == 0) {
                t.floorNs.take(onStackShiftedBy(
                    at.stackShift, [&] { return floorPass(floorState, buffers, frames); }));
            }
            t.vst[p].take(onStackShiftedBy(at.stackShift, [&] {
                return vstPass(*instances.vst[static_cast<std::size_t>(at.instance)], buffers,
                               frames);
            }));
            t.lv2[p].take(onStackShiftedBy(at.stackShift, [&] {
                return lv2Pass(*instances.lv2[static_cast<std::size_t>(at.instance)], buffers,
                               frames);
            }));
        }
    }
}

struct Extremes {
    double worst = 0.0;
    double best = std::numeric_limits<double>::infinity();
    std::size_t worstAt = 0;
};

Extremes extremes(const std::vector<Fastest>& times) {
    Extremes e;
    for (std::size_t p = 0; p < times.size(); ++p) {
        if (times[p].ns > e.worst) {
            e.worst = times[p].ns;
            e.worstAt = p;
        }
        e.best = std::min(e.best, times[p].ns);
    }
    return e;
}

void sweep(Instances& instances, HostBuffers& buffers, std::size_t frames, int passes, bool stack) {
    std::printf("block %zu: ns per frame, fastest of %d passes, %s moved by SHIFT bytes\n", frames,
                passes, stack ? "the stack" : "the buffers");
    std::printf("%-10s %6s %5s %8s", "layout", "shift", "stack", "floor");
    for (std::size_t k = 0; k < instances.vst.size(); ++k) {
        std::printf("   vst#%zu   lv2#%zu", k, k);
    }
    std::printf("\n");
    FloorState floorState;
    for (const Layout& layout : kLayouts) {
        for (std::size_t shift = 0; shift < kPage; shift += stack ? 16 : 64) {
            buffers.place(layout, frames, stack ? 0 : shift);
            const std::size_t stackShift = stack ? shift : 0;
            Fastest f;
            std::vector<Fastest> v(instances.vst.size()), l(instances.vst.size());
            for (int pass = 0; pass < passes; ++pass) {
                f.take(onStackShiftedBy(stackShift,
                                        [&] { return floorPass(floorState, buffers, frames); }));
                for (std::size_t k = 0; k < instances.vst.size(); ++k) {
                    v[k].take(onStackShiftedBy(
                        stackShift, [&] { return vstPass(*instances.vst[k], buffers, frames); }));
                    l[k].take(onStackShiftedBy(
                        stackShift, [&] { return lv2Pass(*instances.lv2[k], buffers, frames); }));
                }
            }
            std::printf("%-10s %6zu %5zu %8.2f", layout.name, shift, stackAt() % kPage, f.ns);
            for (std::size_t k = 0; k < instances.vst.size(); ++k) {
                std::printf(" %7.2f %7.2f", v[k].ns, l[k].ns);
            }
            std::printf("\n");
        }
        if (stack) {
            break;
        }
    }
}

std::vector<std::int32_t> parseBlocks(const char* text) {
    std::vector<std::int32_t> blocks;
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end == p || value < 1 || value > 512) {
            std::fprintf(stderr, "--blocks takes sizes from 1 to 512, separated by commas\n");
            std::exit(2);
        }
        blocks.push_back(static_cast<std::int32_t>(value));
        p = *end == ',' ? end + 1 : end;
    }
    return blocks;
}

int parseCount(const char* text, const char* option) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 10000) {
        std::fprintf(stderr, "%s takes a count from 1 to 10000\n", option);
        std::exit(2);
    }
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    int passes = 31;
    bool hostFlush = false;
    int sweepBlock = 0;
    bool sweepStack = false;
    std::vector<std::int32_t> blocks = kDefaultBlocks;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--passes" && i + 1 < argc) {
            passes = parseCount(argv[++i], "--passes");
        } else if (arg == "--host-flush") {
            hostFlush = true;
        } else if (arg == "--blocks" && i + 1 < argc) {
            blocks = parseBlocks(argv[++i]);
        } else if ((arg == "--sweep" || arg == "--sweep-stack") && i + 1 < argc) {
            sweepStack = arg == "--sweep-stack";
            sweepBlock = parseCount(argv[++i], arg.c_str());
        } else {
            std::fprintf(stderr,
                         "usage: %s [--passes N] [--blocks 1,4,16] [--host-flush] [--sweep BLOCK | "
                         "--sweep-stack BLOCK]\n",
                         argv[0]);
            return 2;
        }
    }
    std::string error;
    vstLibrary() = envhost::PluginLibrary::open(ENVFILTER_PLUGIN_PATH, &error);
    if (!vstLibrary()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (hostFlush) {
        _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero
    }
    Instances instances(kInstances);
    HostBuffers buffers;
    if (sweepBlock > 0) {
        sweep(instances, buffers, static_cast<std::size_t>(std::min(sweepBlock, 512)), passes,
              sweepStack);
        return 0;
    }

    std::printf("instances (offset in their page):");
    for (int k = 0; k < kInstances; ++k) {
        std::printf("  #%d vst %zu lv2 %zu", k,
                    reinterpret_cast<std::uintptr_t>(instances.vst[k]->record()) % kPage,
                    reinterpret_cast<std::uintptr_t>(instances.lv2[k]->address()) % kPage);
    }
    const std::vector<Placement> all = placements(kInstances);
    std::printf(
        "\n%zu placements (instance, buffer layout and shift, stack shift); the caller's MXCSR %s;"
        " fastest of %d passes each\n",
        all.size(), hostFlush ? "flushes" : "does not flush", passes);

    std::vector<BlockTimes> times(blocks.size());
    for (BlockTimes& t : times) {
        t.vst.resize(all.size());
        t.lv2.resize(all.size());
    }
    for (int pass = 0; pass < passes; ++pass) {
        passOverAll(instances, buffers, blocks, all, times);
    }

    std::printf("\nns per stereo frame; worst and best over the placements\n");
    std::printf("%-6s %7s %9s %8s %9s %8s %12s %8s  %s\n", "block", "floor", "vst worst",
                "vst best", "lv2 worst", "lv2 best", "worst/floor", "lv2/vst",
                "worst placements (vst; lv2)");
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const double floorNs = times[b].floorNs.ns;
        const Extremes vst = extremes(times[b].vst);
        const Extremes lv2 = extremes(times[b].lv2);
        std::printf("%-6d %7.2f %9.2f %8.2f %9.2f %8.2f %12.3f %8.3f  %s; %s\n", blocks[b], floorNs,
                    vst.worst, vst.best, lv2.worst, lv2.best,
                    std::max(vst.worst, lv2.worst) / floorNs, lv2.worst / vst.worst,
                    describe(all[vst.worstAt]).c_str(), describe(all[lv2.worstAt]).c_str());
    }
    return 0;
}
