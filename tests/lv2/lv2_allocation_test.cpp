// The LV2 plug-in's run() allocates nothing, port changes and bypass fades included: every
// allocation of this program is counted while it runs. The LV2 library takes the C and C++
// allocators from the process, so the counting ones (tests/support/counting_allocator.h) see its
// requests too.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/lv2/loaded_lv2.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/signals.h"

namespace {

TEST(Lv2Allocation, RunAndPortChangesAllocateNothing) {
    envtest::StereoSignal input = envtest::musicLike(8192);
    input.left[100] = std::numeric_limits<float>::quiet_NaN();
    envtest::StereoSignal output(8192);
    envtest::Lv2Instance lv2(48000.0);

    EXPECT_EQ(envtest::allocationsDuring([&] {
                  lv2.activate();
                  float cutoff = 0.0f;
                  for (std::uint32_t frames : {8192u, 1u, 0u, 512u, 300u, 8192u}) {
                      lv2.run(input.left.data(), input.right.data(), output.left.data(),
                              output.right.data(), frames);
                      lv2.control(kCutoff) = cutoff += 700.0f;
                      lv2.control(kThreshold) = -cutoff / 100.0f;
                      lv2.control(kDecayTime) = cutoff;
                      lv2.enabled() = lv2.enabled() > 0.0f ? 0.0f : 1.0f;
                  }
                  // In place, in a fade and bypassed: the dry input kept in the instance's own
                  // buffers.
                  for (std::uint32_t frames : {700u, 8192u}) {
                      lv2.run(output.left.data(), output.right.data(), output.left.data(),
                              output.right.data(), frames);
                  }
                  lv2.deactivate();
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
