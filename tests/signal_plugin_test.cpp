// The signal path as a host meets it: the built library, driven through its record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/bits.h"
#include "tests/support/block_render.h"
#include "tests/support/fp_control.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/signals.h"

namespace {

using envtest::LoadedPlugin;
using envtest::sameBits;
using envtest::StereoSignal;

// Runs one instance over a whole signal in blocks of the given sizes, cycling through them.
StereoSignal run(envhost::PluginInstance& plugin, const StereoSignal& input,
                 const std::vector<std::size_t>& blocks = {512}, bool accumulate = false,
                 float prefill = 0.0f) {
    StereoSignal in = input;
    StereoSignal out(input.frames());
    std::fill(out.left.begin(), out.left.end(), prefill);
    std::fill(out.right.begin(), out.right.end(), prefill);
    envtest::renderInBlocks(
        in, out, blocks,
        [&](std::size_t, std::size_t, float** inputs, float** outputs, std::size_t n) {
            if (accumulate) {
                plugin.process(inputs, outputs, static_cast<std::int32_t>(n));
            } else {
                plugin.processReplacing(inputs, outputs, static_cast<std::int32_t>(n));
            }
        });
    return out;
}

// The plug-in's float arithmetic runs on SSE, which flushes results below the smallest normal
// float (2^-126) to zero inside an audio call; or, in the 32-bit builds, on the x87 unit, which
// cannot: there a filter tail rings on in subnormal values until the end of its block.
#if defined(ENVFILTER_PLUGIN_X87)
constexpr bool kPluginFlushesSubnormals = false;
#else
constexpr bool kPluginFlushesSubnormals = true;
#endif

// The same bits, but where the plug-in cannot flush, two values that are both below 2^-126 in
// magnitude count as the same.
bool sameAboveSubnormals(const std::vector<float>& a, const std::vector<float>& b) {
    if (kPluginFlushesSubnormals || a.size() != b.size()) {
        return sameBits(a, b);
    }
    const float smallestNormal = std::numeric_limits<float>::min();
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool tiny = std::fabs(a[i]) < smallestNormal && std::fabs(b[i]) < smallestNormal;
        if (!tiny && std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            return false;
        }
    }
    return true;
}

bool sameAboveSubnormals(const StereoSignal& a, const StereoSignal& b) {
    return sameAboveSubnormals(a.left, b.left) && sameAboveSubnormals(a.right, b.right);
}

// A second instance of the same library, with its own host.
class TwoInstances : public LoadedPlugin {
protected:
    void SetUp() override {
        LoadedPlugin::SetUp();
        std::string error;
        other = envhost::PluginInstance::create(envtest::pluginLibrary(), otherHost, &error);
        ASSERT_NE(other, nullptr) << error;
    }
    envhost::Host otherHost;
    std::unique_ptr<envhost::PluginInstance> other;
};

using SignalPath = TwoInstances;
// A filter's tail after its input falls silent.
using RingDown = LoadedPlugin;
// The caller's floating-point control settings around an audio call.
using CallerFloatingPoint = LoadedPlugin;

TEST_F(SignalPath, ProcessAddsWhatProcessReplacingWrites) {
    const StereoSignal input = envtest::musicLike(20000);
    const StereoSignal replaced = run(*instance, input, {512}, false, 99.0f);
    const StereoSignal added = run(*other, input, {512}, true, 0.25f);
    ASSERT_EQ(added.frames(), replaced.frames());
    for (std::size_t i = 0; i < input.frames(); ++i) {
        ASSERT_EQ(added.left[i], 0.25f + replaced.left[i]) << i;
        ASSERT_EQ(added.right[i], 0.25f + replaced.right[i]) << i;
    }
    EXPECT_NE(replaced.left, std::vector<float>(input.frames(), 0.0f));
}

// Each parameter the record has changes the sound: from the default program, that parameter
// alone moved to the far end of its range gives another output.
TEST_F(SignalPath, EachParameterChangesTheSound) {
    const StereoSignal input = envtest::musicLike(30000);
    const StereoSignal defaults = run(*instance, input);
    for (std::int32_t index = 0; index < record()->numParams; ++index) {
        envhost::Host movedHost;
        std::string error;
        auto moved = envhost::PluginInstance::create(envtest::pluginLibrary(), movedHost, &error);
        ASSERT_NE(moved, nullptr) << error;
        moved->setParameter(index, moved->getParameter(index) < 0.5f ? 1.0f : 0.0f);
        EXPECT_FALSE(sameBits(run(*moved, input), defaults))
            << "parameter " << index << " (" << moved->parameterName(index) << ")";
    }
}

TEST_F(SignalPath, ProcessingInPlaceGivesTheSameOutput) {
    const StereoSignal input = envtest::musicLike(5000);
    const StereoSignal separate = run(*instance, input);

    StereoSignal buffers = input;
    for (std::size_t done = 0; done < input.frames(); done += 500) {
        float* channels[] = {buffers.left.data() + done, buffers.right.data() + done};
        other->processReplacing(channels, channels, 500);
    }
    EXPECT_TRUE(sameBits(buffers, separate));
}

// The engine's state carries over from block to block: how the host cuts the stream into
// blocks does not change a single bit of the output (on the x87 unit, none above 2^-126: the
// block-end silence test comes sooner or later in a tail).
TEST_F(SignalPath, BlockSizesDoNotChangeTheOutput) {
    const StereoSignal input = envtest::musicLike(30000);
    const StereoSignal whole = run(*instance, input, {30000});
    const StereoSignal pieces = run(*other, input, {1, 7, 64, 0, 333, 4096, 2});
    EXPECT_TRUE(sameAboveSubnormals(whole, pieces));
}

TEST_F(SignalPath, ProgramAndRateChangesRestartTheFilterFromSilence) {
    const StereoSignal before = envtest::musicLike(3000, 7);
    const StereoSignal after = envtest::musicLike(3000, 9);
    struct Case {
        const char* what;
        std::int32_t opcode;
        VstIntPtr value;
        float opt;
    };
    const Case cases[] = {
        {"the same program", effSetProgram, 0, 0.0f},
        {"the same sample rate", effSetSampleRate, 0, 44100.0f},
    };
    const StereoSignal fresh = run(*other, after);
    for (const Case& c : cases) {
        std::string error;
        auto plugin = envhost::PluginInstance::create(envtest::pluginLibrary(), host, &error);
        ASSERT_NE(plugin, nullptr) << error;
        run(*plugin, before);
        plugin->dispatch(c.opcode, 0, c.value, nullptr, c.opt);
        EXPECT_TRUE(sameBits(run(*plugin, after), fresh)) << c.what;
    }

    // A parameter change, even to the value it had, leaves the filter running.
    std::string error;
    auto plugin = envhost::PluginInstance::create(envtest::pluginLibrary(), host, &error);
    ASSERT_NE(plugin, nullptr) << error;
    run(*plugin, before);
    plugin->setParameter(1, plugin->getParameter(1));
    EXPECT_FALSE(sameBits(run(*plugin, after), fresh));
}

TEST_F(SignalPath, LouderThanFullScaleIsNeitherClippedNorSaturated) {
    // Every level at or above full scale picks entry 127, so a gain of 1024 (exact in floats)
    // scales the whole output by exactly 1024.
    StereoSignal input = envtest::musicLike(4000);
    StereoSignal loud(input.frames());
    for (std::size_t i = 0; i < input.frames(); ++i) {
        input.left[i] = i % 2 ? 1.0f : -1.25f;
        input.right[i] = std::sin(0.01f * static_cast<float>(i));
        loud.left[i] = 1024.0f * input.left[i];
        loud.right[i] = 1024.0f * input.right[i];
    }
    const StereoSignal quiet = run(*instance, input);
    const StereoSignal scaled = run(*other, loud);
    for (std::size_t i = 0; i < input.frames(); ++i) {
        ASSERT_EQ(scaled.left[i], 1024.0f * quiet.left[i]) << i;
        ASSERT_EQ(scaled.right[i], 1024.0f * quiet.right[i]) << i;
    }
}

TEST_F(RingDown, SilenceAfterSoundRingsDownToExactZero) {
    instance->setParameter(1, 1.0f);  // the longest ring
    StereoSignal input = envtest::musicLike(4410);
    input.left.resize(4410 * 40, 0.0f);
    input.right.resize(4410 * 40, 0.0f);
    const StereoSignal out = run(*instance, input, {256});

    std::size_t lastSound = 0;
    for (std::size_t i = 0; i < out.frames(); ++i) {
        if (out.left[i] != 0.0f || out.right[i] != 0.0f) {
            lastSound = i;
        }
        if (kPluginFlushesSubnormals) {
            ASSERT_FALSE(std::fpclassify(out.left[i]) == FP_SUBNORMAL) << i;
            ASSERT_FALSE(std::fpclassify(out.right[i]) == FP_SUBNORMAL) << i;
        }
    }
    EXPECT_GT(lastSound, 4410u);                 // it rang on past its input
    EXPECT_LT(lastSound, out.frames() - 4410u);  // and then fell silent for good
}

#if defined(__x86_64__) || defined(__i386__)
// Whatever the host had set in the floating-point units is what it finds after each call.
TEST_F(CallerFloatingPoint, AudioCallsGiveTheCallerItsFloatingPointSettingsBack) {
    const envtest::FpControl caller = envtest::readFpControl();
    StereoSignal input = envtest::musicLike(600);
    StereoSignal out(600);
    float* inputs[] = {input.left.data(), input.right.data()};
    float* outputs[] = {out.left.data(), out.right.data()};

    // Double precision with round-up on the x87 unit; round-down and all exceptions masked on SSE
    // (0x1F80 is the usual, 0x3F80 rounds down).
    envtest::FpControl host;
    host.x87 = static_cast<std::uint16_t>((caller.x87 & ~0x0F00) | 0x0A00);
    host.mxcsr = 0x3F80;
    for (bool accumulate : {false, true}) {
        for (std::int32_t frames : {600, 0}) {
            envtest::writeFpControl(host);
            if (accumulate) {
                instance->process(inputs, outputs, frames);
            } else {
                instance->processReplacing(inputs, outputs, frames);
            }
            const envtest::FpControl after = envtest::readFpControl();  // less the sticky flags
            envtest::writeFpControl(caller);
            EXPECT_EQ(after.x87, host.x87) << frames;
            EXPECT_EQ(after.mxcsr, host.mxcsr) << frames;
        }
    }
}
#endif

}  // namespace
