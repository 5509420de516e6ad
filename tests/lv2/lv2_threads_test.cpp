// A host writing the LV2 plug-in's control ports (the bypass among them) on one thread, with
// atomic stores, while the audio thread runs it: values in and outside the ranges and values that
// are not numbers. The output stays finite; built with -fsanitize=thread the test also shows the
// plug-in's reads of its ports and everything run() reaches race-free.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "effect/parameter_facts.h"
#include "tests/lv2/loaded_lv2.h"
#include "tests/support/signals.h"

namespace {

TEST(Lv2Threads, PortChangesBesideRunDoNoHarm) {
    envtest::Lv2Instance lv2(44100.0);
    lv2.activate();
    std::atomic<bool> stop{false};
    std::atomic<long> nonFinite{0};
    std::atomic<long> runs{0};

    std::thread audio([&] {
        const envtest::StereoSignal input = envtest::musicLike(44100);
        envtest::StereoSignal output(64);
        for (std::size_t done = 0; !stop.load(); done = (done + 64) % (44100 - 64)) {
            lv2.run(input.left.data() + done, input.right.data() + done, output.left.data(),
                    output.right.data(), 64);
            for (std::size_t i = 0; i < 64; ++i) {
                if (!std::isfinite(output.left[i]) || !std::isfinite(output.right[i])) {
                    nonFinite.fetch_add(1);
                }
            }
            runs.fetch_add(1);
        }
    });

    // The control thread: this one.
    envtest::Noise noise(9);
    for (int round = 0; round < 200000 || runs.load() < 2000; ++round) {
        const ParameterFacts& facts = kParameterFacts[round % kParameterCount];
        const double width = facts.maximum - facts.minimum;
        float value = static_cast<float>(facts.minimum + width * (0.5 + 0.6 * noise.next()));
        if (round % 97 == 0) {
            value = std::nanf("");
        }
        __atomic_store(&lv2.control(facts.index), &value, __ATOMIC_RELAXED);
        if (round % 1000 == 0) {  // the bypass too, switched in and out of its fades
            float enabled = round % 3000 == 0 ? 0.0f : 1.0f;
            __atomic_store(&lv2.enabled(), &enabled, __ATOMIC_RELAXED);
        }
    }
    stop = true;
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
}

}  // namespace
