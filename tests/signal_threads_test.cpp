// A host changing parameters, programs and the sample rate on one thread and reading values and
// texts on another while a third runs the engine. Meaningful on its own (the output stays finite
// for parameters from 0 to 1); built with -fsanitize=thread it also shows the accesses race-free.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "tests/support/loaded_plugin.h"
#include "tests/support/signals.h"

namespace {

using envtest::LoadedPlugin;

// A host's other threads beside its audio thread.
using HostThreads = LoadedPlugin;

TEST_F(HostThreads, MeetTheEngineWithoutHarm) {
    std::atomic<bool> stop{false};
    std::atomic<long> nonFinite{0};
    std::atomic<long> blocks{0};
    const std::int32_t parameters = record()->numParams;
    ASSERT_GT(parameters, 0);

    std::thread audio([&] {
        envtest::StereoSignal input = envtest::musicLike(44100);
        envtest::StereoSignal output(256);
        float* outputs[] = {output.left.data(), output.right.data()};
        for (std::size_t done = 0; !stop.load(); done = (done + 256) % (44100 - 256)) {
            float* inputs[] = {input.left.data() + done, input.right.data() + done};
            instance->processReplacing(inputs, outputs, 256);
            for (std::size_t i = 0; i < 256; ++i) {
                if (!std::isfinite(output.left[i]) || !std::isfinite(output.right[i])) {
                    nonFinite.fetch_add(1);
                }
            }
            blocks.fetch_add(1);
        }
    });

    std::thread reader([&] {
        while (!stop.load()) {
            for (std::int32_t index = 0; index < parameters; ++index) {
                const float value = instance->getParameter(index);
                EXPECT_TRUE(value >= 0.0f && value <= 1.0f);
                instance->parameterDisplay(index);
            }
        }
    });

    // The control thread: this one.
    envtest::Noise noise(5);
    for (int round = 0; round < 20000 || blocks.load() < 200; ++round) {
        const float value = 0.5f + 0.5f * noise.next();
        switch (round % 8) {
            case 6: instance->dispatch(effSetProgram, 0, round % 4); break;
            case 7:
                instance->dispatch(effSetSampleRate, 0, 0, nullptr,
                                   round % 16 ? 44100.0f : 8000.0f);
                break;
            default: instance->setParameter(round % parameters, value); break;
        }
    }
    stop = true;
    audio.join();
    reader.join();
    EXPECT_EQ(nonFinite.load(), 0);
}

}  // namespace
