// Speed of the audio engine, in nanoseconds per stereo frame, as a host calls it: the built
// library loaded through the host library, processReplacing through the record, on blocks of 1,
// 64, 512 and 4096 frames and on four kinds of input. Beside it the floor kernel, the least work
// the engine's recursion forces. At the end a summary: engine over floor, and each input over
// music-like input, block by block.
//
//   build/bench/envfilter_bench [--benchmark_repetitions=N] [other Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/best_runs.h"
#include "bench/floor_kernel.h"
#include "bench/vst_run.h"
#include "host/plugin_instance.h"
#include "tests/support/signals.h"

namespace {

using envbench::setFrameRate;
using envbench::withBest;

constexpr std::size_t kFrames = 32768;  // one pass over the input per iteration
const std::int64_t kBlocks[] = {1, 64, 512, 4096};

struct Input {
    const char* name;
    envtest::StereoSignal signal;
};

const std::vector<Input>& inputs() {
    static const std::vector<Input> all = {
        {"music", envtest::musicLike(kFrames)},
        {"silence", envtest::StereoSignal(kFrames)},
        {"denormal_tail", envtest::denormalTail(kFrames)},
        {"nan", envtest::withNaNs(envtest::musicLike(kFrames))},
    };
    return all;
}

envhost::PluginLibrary& library() {
    static std::unique_ptr<envhost::PluginLibrary> loaded = [] {
        std::string error;
        auto l = envhost::PluginLibrary::open(ENVFILTER_PLUGIN_PATH, &error);
        if (!l) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        return l;
    }();
    return *loaded;
}

void engineRun(benchmark::State& state, const Input* input, std::int64_t block) {
    envhost::Host host;
    std::string error;
    auto plugin = envhost::PluginInstance::create(library(), host, &error);
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    envbench::timeVstBlocks(state, *plugin, input->signal, block);
}

void floorOnly(benchmark::State& state, const Input* input, std::int64_t block) {
    // The targets of the default program's curve, as the engine would look them up.
    std::vector<float> targets(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const float level =
            std::max(std::fabs(input->signal.left[i]), std::fabs(input->signal.right[i]));
        targets[i] = std::min(1.16f, 0.2525f * std::pow(1.25f, std::min(level * 128.0f, 127.0f)));
    }
    envtest::StereoSignal out(kFrames);
    FloorState floorState;
    for (auto _ : state) {
        for (std::size_t done = 0; done < kFrames; done += static_cast<std::size_t>(block)) {
            floorKernel(floorState, targets.data() + done, input->signal.left.data() + done,
                        input->signal.right.data() + done, out.left.data() + done,
                        out.right.data() + done, static_cast<std::int32_t>(block), 0.00036f, 1.95f);
        }
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    setFrameRate(state, kFrames);
}

// The console's report, and the ratios once every benchmark has run.
class SummaryReporter : public envbench::BestRunsReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nns per stereo frame%s\n%-8s %8s %8s %12s %8s %12s %10s\n",
                    haveBestRuns() ? " (best of the repetitions)" : "", "block", "floor", "music",
                    "engine/floor", "silence", "denormal", "nan");
        for (std::int64_t block : kBlocks) {
            const std::string b = "/" + std::to_string(block);
            const double floorNs = value("floor/music" + b);
            const double music = value("engine/music" + b);
            std::printf("%-8lld %8.2f %8.2f %12.3f %8.2f %12.2f %10.2f\n",
                        static_cast<long long>(block), floorNs, music, music / floorNs,
                        value("engine/silence" + b), value("engine/denormal_tail" + b),
                        value("engine/nan" + b));
        }
        std::printf("\nworst input over music-like input:");
        for (std::int64_t block : kBlocks) {
            const std::string b = "/" + std::to_string(block);
            const double music = value("engine/music" + b);
            double worst = 0.0;
            for (const char* input : {"silence", "denormal_tail", "nan"}) {
                worst = std::max(worst, value(std::string("engine/") + input + b) / music);
            }
            std::printf("  %lld: %.3f", static_cast<long long>(block), worst);
        }
        std::printf("\n");
    }

private:
    double value(const std::string& name) const { return nsPerFrame(name, NAN); }
};

}  // namespace

int main(int argc, char** argv) {
    for (const Input& input : inputs()) {
        for (std::int64_t block : kBlocks) {
            const std::string suffix = std::string(input.name) + "/" + std::to_string(block);
            withBest(benchmark::RegisterBenchmark(("engine/" + suffix).c_str(), engineRun, &input,
                                                  block));
            if (std::string(input.name) == "music") {
                withBest(benchmark::RegisterBenchmark(("floor/" + suffix).c_str(), floorOnly,
                                                      &input, block));
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
