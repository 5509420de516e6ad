// What both benchmark programs share: nanoseconds per stereo sample frame as each benchmark's
// counter, the best of the repetitions as a statistic of its own, and a console reporter that
// keeps each benchmark's figure (the best where there are repetitions) for the closing summary.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace envbench {

// The counter the summaries read: time per sample frame, `frames` being one iteration's.
inline void setFrameRate(benchmark::State& state, std::size_t frames) {
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(frames),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// With repetitions, the best of them besides mean, median and deviation: on a shared machine the
// least disturbed run is the truest measure of a kernel bound by its own arithmetic.
inline void withBest(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics(
        "best", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// The console's report, keeping each benchmark's ns per frame; a program's own reporter adds
// its summary in Finalize.
class BestRunsReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto counter = run.counters.find("ns_per_frame");
            if (run.error_occurred || counter == run.counters.end()) {
                continue;
            }
            const bool best = run.run_type == Run::RT_Aggregate && run.aggregate_name == "best";
            const std::string name = run.run_name.str();
            if (best || (run.run_type == Run::RT_Iteration && !bestRuns_.count(name))) {
                nsPerFrame_[name] = counter->second.value;
            }
            if (best) {
                bestRuns_[name] = true;
            }
        }
    }

protected:
    bool haveBestRuns() const { return !bestRuns_.empty(); }
    // The benchmark's ns per frame, or `missing` where it did not run.
    double nsPerFrame(const std::string& name, double missing) const {
        const auto found = nsPerFrame_.find(name);
        return found == nsPerFrame_.end() ? missing : found->second * 1e9;
    }

private:
    std::map<std::string, double> nsPerFrame_;
    std::map<std::string, bool> bestRuns_;
};

}  // namespace envbench
