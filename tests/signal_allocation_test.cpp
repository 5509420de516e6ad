// The audio calls allocate nothing: every allocation of this program is counted while they run.
//
// The plug-in library takes the C and C++ allocators from the process, so the counting ones
// (tests/support/counting_allocator.h) see its requests too.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/support/counting_allocator.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/signals.h"

namespace {

using envtest::LoadedPlugin;

// Allocations while the audio calls run.
using AudioAllocation = LoadedPlugin;

TEST_F(AudioAllocation, AudioCallsAndParameterChangesAllocateNothing) {
    envtest::StereoSignal input = envtest::musicLike(8192);
    input.left[100] = std::numeric_limits<float>::quiet_NaN();
    envtest::StereoSignal output(8192);
    float* inputs[] = {input.left.data(), input.right.data()};
    float* outputs[] = {output.left.data(), output.right.data()};

    EXPECT_EQ(envtest::allocationsDuring([&] {
                  for (std::int32_t frames : {8192, 1, 0, 512}) {
                      instance->processReplacing(inputs, outputs, frames);
                      instance->process(inputs, outputs, frames);
                      instance->setParameter(0, 0.3f);
                      instance->setParameter(3, 0.7f);
                  }
              }),
              0);

    // The counter does count: a vector's growth shows (its data escapes, so that the compiler
    // cannot leave the allocation out, as clang may).
    EXPECT_GT(envtest::allocationsDuring([] {
                  std::vector<int> grows(1000);
                  __asm__ volatile("" : : "g"(grows.data()) : "memory");
              }),
              0);
}

}  // namespace
