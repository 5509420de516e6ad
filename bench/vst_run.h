// The VST build as both benchmarks time it: processReplacing through the record of the loaded
// library, over one pass of the input in blocks of one size, per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/best_runs.h"
#include "host/plugin_instance.h"
#include "tests/support/block_render.h"
#include "tests/support/signals.h"

namespace envbench {

inline void timeVstBlocks(benchmark::State& state, envhost::PluginInstance& plugin,
                          envtest::StereoSignal in, std::int64_t block) {
    envtest::StereoSignal out(in.frames());
    const std::vector<std::size_t> blocks = {static_cast<std::size_t>(block)};
    for (auto _ : state) {
        envtest::renderInBlocks(
            in, out, blocks,
            [&](std::size_t, std::size_t, float** inputs, float** outputs, std::size_t n) {
                plugin.processReplacing(inputs, outputs, static_cast<std::int32_t>(n));
            });
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    setFrameRate(state, in.frames());
}

}  // namespace envbench
