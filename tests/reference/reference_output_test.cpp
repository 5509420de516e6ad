// Every build sounds like the x86-64 build: its outputs for the reference runs are compared with
// the x86-64 build's, kept in this folder.
//
// Bit for bit. The builds whose engine computes with SSE (x86-64 Linux, 64-bit Windows) flush
// results below the smallest normal float (2^-126) alike, the arm64 build flushes them in
// software as SSE does, and they match in every bit, subnormal tails included. The x87 builds get
// one allowance, for filter tails that ring down far below anything audible: the x87 unit cannot
// flush, and its registers hold such tiny values with a wider exponent besides. Where a tail's
// terms fall below 2^-126 those builds part ways, and the difference grows with the filter's gain
// but stays tiny: two samples that both lie below 2^-100 in magnitude (about -600 dBFS) count as
// equal there.
//
// Every build renders every run under several settings of the caller (x87 precisions, and the
// caller's flush-to-zero): the engine sets its own for its call, so the caller's must not show
// in a single bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

#include "tests/reference/reference_runs.h"
#include "tests/support/bits.h"
#include "tests/support/fp_control.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/test_paths.h"

#ifndef ENVFILTER_REFERENCE_FOLDER
#error "ENVFILTER_REFERENCE_FOLDER must name the folder of the reference outputs"
#endif

namespace envtest {
// Test names say which run; gtest prints the run by its name too.
void PrintTo(const ReferenceRun& run, std::ostream* out) { *out << run.name; }
}  // namespace envtest

namespace {

using envtest::bitsOf;
using envtest::StereoSignal;

bool readReference(const envtest::ReferenceRun& run, StereoSignal* reference) {
    const std::string path = envtest::besideTestProgram(ENVFILTER_REFERENCE_FOLDER "/" +
                                                        envtest::referenceFileName(run));
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return false;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    *reference = envtest::decode(bytes);
    return true;
}

// Distance in units in the last place, counting across zero.
std::int64_t ulpDistance(float a, float b) {
    auto ordered = [](float v) {
        const std::uint32_t bits = bitsOf(v);
        return (bits & 0x80000000u) ? -static_cast<std::int64_t>(bits & 0x7FFFFFFFu)
                                    : static_cast<std::int64_t>(bits);
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// Empty when `actual` matches `reference` as the comment at the top says; otherwise a report of
// the differing samples: how many, the first few, the largest distance and the largest value.
std::string compare(const StereoSignal& reference, const StereoSignal& actual) {
    if (reference.frames() != actual.frames()) {
        return "the reference has " + std::to_string(reference.frames()) + " frames, the run " +
               std::to_string(actual.frames());
    }
#ifdef ENVFILTER_PLUGIN_X87
    const float inaudible = std::ldexp(1.0f, -100);
#else
    const float inaudible = 0.0f;  // no allowance: every bit counts
#endif
    std::ostringstream report;
    std::size_t differing = 0;
    std::int64_t largest = 0;
    float loudest = 0.0f;
    for (std::size_t i = 0; i < actual.frames(); ++i) {
        const float pairs[2][2] = {{reference.left[i], actual.left[i]},
                                   {reference.right[i], actual.right[i]}};
        for (int channel = 0; channel < 2; ++channel) {
            const float want = pairs[channel][0];
            const float got = pairs[channel][1];
            if (bitsOf(want) == bitsOf(got) ||
                (std::fabs(want) < inaudible && std::fabs(got) < inaudible)) {
                continue;
            }
            const std::int64_t distance = ulpDistance(want, got);
            largest = std::max(largest, distance);
            loudest = std::max(loudest, std::max(std::fabs(want), std::fabs(got)));
            if (++differing <= 5) {
                report << "\n  frame " << i << (channel == 0 ? " left: " : " right: ") << got
                       << " instead of " << want << " (" << distance << " ulp)";
            }
        }
    }
    if (differing == 0) {
        return {};
    }
    std::ostringstream summary;
    summary << differing << " samples differ, by up to " << largest << " ulp, the largest of them "
            << loudest << " in magnitude:" << report.str();
    return summary.str();
}

struct CallerSettings {
    const char* name;
    std::uint16_t precisionControl;  // bits 8 and 9 of the x87 control word
    std::uint32_t flush;             // MXCSR's flush bits (on AArch64, FPCR's flush-to-zero)
};

// Extended is the Linux and mingw default, double the usual one of Windows programs; audio
// threads often flush subnormals themselves.
const CallerSettings kCallerSettings[] = {
    {"extended", envtest::kX87Extended, 0},
    {"double", envtest::kX87Double, 0},
    {"single", envtest::kX87Single, 0},
    {"extended, flushing", envtest::kX87Extended,
     envtest::kMxcsrFlushToZero | envtest::kMxcsrDenormalsAreZero},
};

class ReferenceOutputs : public ::testing::TestWithParam<envtest::ReferenceRun> {};

TEST_P(ReferenceOutputs, MatchTheX86_64Build) {
    const envtest::ReferenceRun& run = GetParam();
    StereoSignal reference;
    ASSERT_TRUE(readReference(run, &reference));

    for (const CallerSettings& caller : kCallerSettings) {
        SCOPED_TRACE(std::string("caller's settings: ") + caller.name);
        envhost::Host host;
        std::string error;
        auto instance = envhost::PluginInstance::create(envtest::pluginLibrary(), host, &error);
        ASSERT_NE(instance, nullptr) << error;
        const StereoSignal actual =
            envtest::render(*instance, run, [&caller](const std::function<void()>& call) {
                const envtest::FpControl own = envtest::readFpControl();
                envtest::writeFpControl(envtest::withFlushing(
                    envtest::withX87Precision(own, caller.precisionControl), caller.flush));
                call();
                envtest::writeFpControl(own);
            });
        EXPECT_EQ(compare(reference, actual), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ReferenceOutputs, ::testing::ValuesIn(envtest::referenceRuns()),
                         [](const ::testing::TestParamInfo<envtest::ReferenceRun>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
