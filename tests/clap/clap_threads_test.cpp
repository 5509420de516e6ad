// The CLAP plug-in on the threads CLAP gives a host: the audio thread processing with parameter
// and bypass events while the main thread reads values, makes texts, and saves and loads states.
// Run under ThreadSanitizer (scripts/test.d/51-sanitize-thread.sh), every access must be
// well-defined.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "effect/parameter_facts.h"
#include "tests/clap/clap_host.h"
#include "tests/support/signals.h"

namespace {

using envtest::ClapInstance;
using envtest::EventList;

TEST(ClapThreads, TheMainThreadWorksBesideProcessing) {
    ClapInstance clap;
    const std::vector<unsigned char> state = clap.save();
    ASSERT_TRUE(clap.activate(48000.0, 128));
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        envtest::StereoSignal signal = envtest::musicLike(128);
        float* buffers[2] = {signal.left.data(), signal.right.data()};
        EventList events;
        ASSERT_TRUE(clap.startProcessing());
        for (std::uint32_t n = 0; n < 400; ++n) {
            events.clear();
            const std::uint32_t id = n % (kParameterCount + 1);  // the bypass too
            events.addValue(n % 128, id,
                            id == kParameterCount ? n % 2 : kParameterFacts[id].minimum + n % 50);
            clap.process(buffers, buffers, 128, events);
            if (n % 50 == 0) {
                clap.reset();
            }
        }
        clap.stopProcessing();
        stop = true;
    });
    while (!stop) {
        for (const ParameterFacts& facts : kParameterFacts) {
            char text[32];
            clap.value(facts.index);
            clap.params().value_to_text(clap.plugin(), facts.index, facts.maximum, text,
                                        sizeof text);
        }
        EXPECT_EQ(clap.save().size(), state.size());
        EXPECT_TRUE(clap.load(state));
    }
    audio.join();
    clap.deactivate();
}

}  // namespace
