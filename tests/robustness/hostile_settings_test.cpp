// Settings as careless hosts send them: every extreme of the parameter range, automation jumping
// between extremes while audio runs, sample rates no audio interface has, and stored values far
// outside 0..1. The plug-in stores what it is given; these tests say what it then guarantees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tests/robustness/stereo_block.h"
#include "tests/support/bits.h"
#include "tests/support/fp_control.h"
#include "tests/support/loaded_plugin.h"

namespace {

using envtest::bitsOf;
using envtest::FpControl;
using envtest::LoadedPlugin;
using envtest::StereoBlock;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t kFrames = 512;

using HostileSettings = LoadedPlugin;

// Loud tones with an impulse on top: enough to excite any resonance the settings allow.
void fillExciting(StereoBlock& block, std::int64_t start) {
    block.fillTones(start);
    block.in(0)[0] = 1.0f;
    block.in(1)[block.frames() / 2] = -1.0f;
}

bool blockFinite(StereoBlock& block) {
    return StereoBlock::firstNonFinite(block.out(0), block.frames()) == -1 &&
           StereoBlock::firstNonFinite(block.out(1), block.frames()) == -1;
}

// Every corner of the parameters' cube (each value 0 or 1, as many as the record says), at the
// lowest plausible rate and at rates far above the usual, first each from a clean filter, then all
// in one run with the automation jumping from corner to corner and the filter never reset.
TEST_F(HostileSettings, EveryExtremeOfTheSoundRangeGivesFiniteOutput) {
    for (float rate : {1000.0f, 8000.0f, 44100.0f, 192000.0f, 768000.0f}) {
        instance->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        StereoBlock block(kFrames);
        const std::int32_t parameters = record()->numParams;
        ASSERT_GT(parameters, 0);
        for (std::int32_t corner = 0; corner < (1 << parameters); ++corner) {
            for (int jump = 0; jump < 2; ++jump) {
                if (jump == 0) {
                    instance->dispatch(effSetProgram, 0, 0);
                }
                for (std::int32_t index = 0; index < parameters; ++index) {
                    instance->setParameter(index, (corner >> index) & 1 ? 1.0f : 0.0f);
                }
                fillExciting(block, corner * kFrames);
                block.processReplacing(*instance);
                ASSERT_TRUE(blockFinite(block))
                    << "rate " << rate << ", corner " << corner << (jump ? " after a jump" : "");
            }
        }
    }
}

// A rate no host runs at (0, below 1 kHz, negative, not a number, infinite) may spoil the sound
// while it lasts, but the instance stays sound: buffers respected, values kept, and the next
// plausible rate brings finite output back.
TEST_F(HostileSettings, AnImplausibleSampleRateDoesNoLastingHarm) {
    for (float rate :
         {0.0f, -0.0f, 1.0f, 500.0f, 999.0f, -44100.0f, kNaN, kInf, -kInf, 1e-40f, 1e30f}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        instance->setParameter(4, 0.0f);  // the shortest raise time: the largest coefficient
        instance->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        StereoBlock block(kFrames);
        for (int n = 0; n < 3; ++n) {
            fillExciting(block, n * kFrames);
            block.processReplacing(*instance);
            block.process(*instance, true);
        }
        EXPECT_TRUE(block.guardsIntact());
        EXPECT_EQ(instance->getParameter(4), 0.0f);

        instance->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        fillExciting(block, 0);
        block.processReplacing(*instance);
        EXPECT_TRUE(blockFinite(block));
    }
}

// Values outside 0..1 are stored exactly as given and may spoil the sound while they stand. Once
// the host sends a sound value again, without any program change, the sound comes back: at once
// for a non-number, an infinity or a value above 1; a negative value, which turns the cutoff
// table negative, is undone as the smoothed cutoff rises back at the raise rate.
TEST_F(HostileSettings, AValueOutsideTheRangeIsKeptAndDoesNoLastingHarm) {
    for (std::int32_t index = 0; index < record()->numParams; ++index) {
        const float sound = instance->getParameter(index);  // the default program's
        for (float value : {kNaN, kInf, -kInf, 1e30f, 2.0f, 1e-45f, -1.0f, -1e30f}) {
            SCOPED_TRACE(testing::Message() << "parameter " << index << " = " << value);
            instance->dispatch(effSetProgram, 0, 0);
            StereoBlock block(kFrames);
            instance->setParameter(index, value);
            EXPECT_EQ(bitsOf(instance->getParameter(index)), bitsOf(value));
            for (int n = 0; n < 2; ++n) {
                fillExciting(block, n * kFrames);
                block.processReplacing(*instance);
            }
            EXPECT_TRUE(block.guardsIntact());

            // 1000 blocks are about 11.6 s at 44.1 kHz; the default raise time is 63.5 ms.
            instance->setParameter(index, sound);
            const int allowed = value < 0.0f && !std::isinf(value) ? 1000 : 1;
            int blocks = 0;
            do {
                ++blocks;
                fillExciting(block, (1 + blocks) * kFrames);
                block.processReplacing(*instance);
            } while (!blockFinite(block) && blocks < allowed);
            EXPECT_TRUE(blockFinite(block))
                << "still spoilt " << blocks << " blocks after the sound value came back";
        }
    }
}

// Whatever the host's floating-point settings (x87 precision; flush-to-zero and
// denormals-are-zero, none, one or both, as audio threads often run, or AArch64's flush-to-zero:
// the call writes only what it must and puts back only what it wrote), every function of the
// record leaves them as they were.
TEST_F(HostileSettings, EveryCallLeavesTheCallersFloatingPointControlAsItWas) {
    const FpControl original = envtest::readFpControl();
    StereoBlock block(64);
    block.fillTones();
    char text[256];
    for (std::uint16_t precision : {0x000, 0x200, 0x300}) {
        for (std::uint32_t flush : {0u, envtest::kMxcsrFlushToZero, envtest::kMxcsrDenormalsAreZero,
                                    envtest::kMxcsrFlushToZero | envtest::kMxcsrDenormalsAreZero}) {
            const FpControl host =
                envtest::withFlushing(envtest::withX87Precision(original, precision), flush);
            envtest::writeFpControl(host);

            block.processReplacing(*instance);
            const FpControl afterReplacing = envtest::readFpControl();
            block.process(*instance);
            const FpControl afterProcess = envtest::readFpControl();
            instance->setParameter(0, 0.7f);
            instance->getParameter(0);
            instance->dispatch(effGetParamDisplay, 0, 0, text);
            instance->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
            instance->dispatch(effSetProgram, 0, 1);
            const FpControl afterOthers = envtest::readFpControl();
            envtest::writeFpControl(original);

            SCOPED_TRACE(testing::Message()
                         << "x87 precision " << precision << ", MXCSR flush " << flush);
            EXPECT_TRUE(afterReplacing == host);
            EXPECT_TRUE(afterProcess == host);
            EXPECT_TRUE(afterOthers == host);
        }
    }
}

}  // namespace
