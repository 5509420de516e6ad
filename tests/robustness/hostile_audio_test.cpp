// Audio as hosts and upstream plug-ins really deliver it: non-numbers, infinities, huge and
// subnormal samples, blocks of any length, in place and not.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "tests/robustness/stereo_block.h"
#include "tests/support/loaded_plugin.h"

namespace {

using envtest::LoadedPlugin;
using envtest::StereoBlock;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using HostileAudio = LoadedPlugin;

// A non-number in one channel may spoil that channel for the rest of its block, never the other
// channel, and never the next block: wherever in the block it comes, the first frame included
// and the last.
TEST_F(HostileAudio, ANonNumberInOneChannelIsGoneByTheNextBlockAndNeverReachesTheOther) {
    constexpr std::int32_t kFrames = 512;
    for (float bad : {kNaN, -kNaN, kInf, -kInf}) {
        for (std::int32_t at : {0, kFrames / 2, kFrames - 1}) {
            for (int channel : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "sample " << bad << " at frame " << at
                                                << " of channel " << channel);
                instance->dispatch(effSetProgram, 0, 0);  // a clean filter for every case
                instance->setParameter(1, 1.0f);          // the most resonance there is
                StereoBlock block(kFrames);
                block.fillTones(0);
                block.in(channel)[at] = bad;
                block.processReplacing(*instance);
                const int other = 1 - channel;
                EXPECT_EQ(StereoBlock::firstNonFinite(block.out(other), kFrames), -1);

                for (int next = 1; next <= 2; ++next) {
                    block.fillTones(next * kFrames);
                    block.processReplacing(*instance);
                    EXPECT_EQ(StereoBlock::firstNonFinite(block.out(0), kFrames), -1)
                        << "block " << next;
                    EXPECT_EQ(StereoBlock::firstNonFinite(block.out(1), kFrames), -1)
                        << "block " << next;
                }
                EXPECT_TRUE(block.guardsIntact());
            }
        }
    }
}

// Far louder than any audio, or far below the smallest normal float: the output stays a number.
TEST_F(HostileAudio, HugeAndSubnormalInputStaysFinite) {
    for (float level : {1e15f, 1e-30f, 1e-39f, 1e-44f}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        instance->dispatch(effSetProgram, 0, 0);
        instance->setParameter(1, 1.0f);
        StereoBlock block(1024);
        for (int n = 0; n < 4; ++n) {
            block.fillTones(n * 1024, level);
            block.processReplacing(*instance);
            EXPECT_EQ(StereoBlock::firstNonFinite(block.out(0), 1024), -1);
            EXPECT_EQ(StereoBlock::firstNonFinite(block.out(1), 1024), -1);
        }
    }
}

// Both audio functions, in place and not, read and write exactly the frames they are given: the
// guards around every buffer stay as they were (and under AddressSanitizer no access reaches
// them at all).
TEST_F(HostileAudio, BlocksOfAnyLengthStayInsideTheirBuffers) {
    for (std::int32_t frames : {0, 1, 3, 64, 4095}) {
        for (bool replacing : {true, false}) {
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << frames << " frames, " << (replacing ? "replacing" : "accumulating")
                             << (inPlace ? ", in place" : ""));
                StereoBlock block(frames);
                block.fillTones();
                for (std::int32_t i = 0; i < frames; ++i) {
                    block.out(0)[i] = block.out(1)[i] = 0.0f;
                }
                if (replacing) {
                    block.processReplacing(*instance, inPlace);
                } else {
                    block.process(*instance, inPlace);
                }
                EXPECT_TRUE(block.guardsIntact());
                EXPECT_EQ(StereoBlock::firstNonFinite(inPlace ? block.in(0) : block.out(0), frames),
                          -1);
                EXPECT_EQ(StereoBlock::firstNonFinite(inPlace ? block.in(1) : block.out(1), frames),
                          -1);
            }
        }
    }
}

}  // namespace
