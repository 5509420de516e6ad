// Instances come and go as hosts make them: thousands in a row, a hundred at once. Each must be
// independent of every other, and closing must give back everything that opening took.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "tests/robustness/heap_in_use.h"
#include "tests/robustness/stereo_block.h"
#include "tests/support/bits.h"
#include "tests/support/loaded_plugin.h"

namespace {

using envhost::PluginInstance;
using envtest::sameBits;
using envtest::StereoBlock;

std::unique_ptr<PluginInstance> open(envhost::Host& host) {
    std::string error;
    auto instance = PluginInstance::create(envtest::pluginLibrary(), host, &error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
}

std::vector<float> outputOf(StereoBlock& block) {
    std::vector<float> samples(block.out(0), block.out(0) + block.frames());
    samples.insert(samples.end(), block.out(1), block.out(1) + block.frames());
    return samples;
}

// One cycle as a host runs it: open, set up, process both ways, close.
std::vector<float> cycle(envhost::Host& host, StereoBlock& block) {
    auto instance = open(host);
    if (!instance) {
        return {};
    }
    instance->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    instance->dispatch(effMainsChanged, 0, 1);
    instance->setParameter(1, 0.9f);
    block.fillTones();
    block.processReplacing(*instance);
    block.process(*instance);
    std::vector<float> output = outputOf(block);
    instance->dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(instance->close(), 1);
    host.clearRequests();
    return output;
}

TEST(Lifecycle, TenThousandCyclesLeaveNothingBehindAndEveryInstanceStartsAfresh) {
    envhost::Host host;
    StereoBlock block(256);
    const std::vector<float> first = cycle(host, block);
    ASSERT_FALSE(first.empty());

    const std::optional<std::size_t> heapBefore = envtest::heapInUse();
    for (int n = 1; n < 10000; ++n) {
        const std::vector<float> output = cycle(host, block);
        if (!sameBits(output, first)) {
            FAIL() << "cycle " << n << " sounded different from the first";
        }
    }
    EXPECT_TRUE(block.guardsIntact());
    // Exact where the allocator can tell (the sanitizer builds); LeakSanitizer checks at exit too.
    EXPECT_EQ(envtest::heapInUse(), heapBefore) << "10,000 cycles left memory behind";
}

TEST(Lifecycle, AHundredInstancesAtOnceKeepTheirOwnState) {
    constexpr int kInstances = 100;
    envtest::pluginLibrary();  // loaded once for the program, as a host keeps it: not a leak
    const std::optional<std::size_t> heapBefore = envtest::heapInUse();
    {
        envhost::Host host;
        std::vector<std::unique_ptr<PluginInstance>> instances;
        for (int n = 0; n < kInstances; ++n) {
            instances.push_back(open(host));
            ASSERT_NE(instances.back(), nullptr);
            instances.back()->setParameter(n % instances.back()->record()->numParams,
                                           static_cast<float>(n) / kInstances);
            instances.back()->dispatch(effSetProgram, 0, n % 4);
        }
        for (int n = 0; n < kInstances; ++n) {
            for (int m = 0; m < n; ++m) {
                ASSERT_NE(instances[n]->record(), instances[m]->record());
                ASSERT_NE(instances[n]->record()->object, instances[m]->record()->object);
            }
        }

        // Every instance processes its own block, interleaved; then every other one closes and
        // the rest must still hold what they were given.
        StereoBlock block(128);
        for (int round = 0; round < 3; ++round) {
            for (auto& instance : instances) {
                block.fillTones(round * 128);
                block.processReplacing(*instance);
            }
        }
        EXPECT_TRUE(block.guardsIntact());
        for (int n = 0; n < kInstances; n += 2) {
            EXPECT_EQ(instances[n]->close(), 1);
            instances[n].reset();
        }
        for (int n = 1; n < kInstances; n += 2) {
            EXPECT_EQ(instances[n]->dispatch(effGetProgram), n % 4);
            // The value was set in program 0; the instance may have moved to another since.
            instances[n]->dispatch(effSetProgram, 0, 0);
            EXPECT_EQ(instances[n]->getParameter(n % instances[n]->record()->numParams),
                      static_cast<float>(n) / kInstances)
                << "instance " << n;
        }
    }
    EXPECT_EQ(envtest::heapInUse(), heapBefore) << "closing every instance left memory behind";
}

}  // namespace
