// Parameter names, labels and display texts, asked for through the record's dispatcher of the
// loaded library, as a host asks for them.
#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/guarded_text.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/parameter_expectations.h"

namespace {

using envtest::GuardedText;

constexpr std::size_t kNameChars = 10;
constexpr std::size_t kTextChars = 8;

class ParameterTexts : public envtest::LoadedPlugin {
protected:
    // Asks for a text into `buffer`; the caller checks what was written.
    void askInto(GuardedText& buffer, std::int32_t opcode, std::int32_t index) {
        EXPECT_EQ(instance->dispatch(opcode, index, 0, buffer.data(), 0.0f), 0);
    }
    std::string ask(std::int32_t opcode, std::int32_t index) {
        GuardedText buffer;
        askInto(buffer, opcode, index);
        return buffer.text(opcode == effGetParamName ? kNameChars : kTextChars);
    }
    std::string name(std::int32_t index) { return ask(effGetParamName, index); }
    std::string label(std::int32_t index) { return ask(effGetParamLabel, index); }
    std::string display(std::int32_t index) { return ask(effGetParamDisplay, index); }

    std::string displayOf(std::int32_t index, float stored) {
        instance->setParameter(index, stored);
        return display(index);
    }
    void setSampleRate(float rate) { instance->dispatch(effSetSampleRate, 0, 0, nullptr, rate); }
};

TEST_F(ParameterTexts, DefaultProgramAt44100) {
    ASSERT_EQ(record()->numParams, kParameterCount);
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        const envtest::ExpectedParameter& expected = envtest::kExpectedParameters[index];
        SCOPED_TRACE(index);
        EXPECT_EQ(name(index), expected.name);
        EXPECT_EQ(display(index), expected.defaultDisplay);
        EXPECT_EQ(label(index), expected.label);
        EXPECT_EQ(instance->getParameter(index), expected.defaultValue);
    }
}

struct DisplayCase {
    std::int32_t index;
    float stored;
    const char* text;
};

// Integers round to nearest with halves to even, never truncate, and are not clamped.
TEST_F(ParameterTexts, IntegerDisplaysRoundHalvesToEven) {
    const DisplayCase cases[] = {
        {kCutoff, 0.0f, "0"},       {kCutoff, 1.0f, "6000"},     {kCutoff, 0.0001f, "1"},
        {kCutoff, 2.0f, "12000"},   {kCutoff, -0.5f, "-3000"},   {kResonance, 0.0f, "0%"},
        {kResonance, 1.0f, "100%"}, {kResonance, 0.125f, "12%"}, {kResonance, 0.375f, "38%"},
        {kSense, 0.0f, "-100%"},    {kSense, 0.5f, "0%"},        {kSense, 1.0f, "100%"},
        {kSense, 0.6875f, "38%"},   {kSense, 0.3125f, "-38%"},   {kSense, 0.4375f, "-12%"},
        {kSense, 0.4975f, "0%"},
    };
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(displayOf(c.index, c.stored), c.text)
            << "index " << c.index << " at " << c.stored;
    }
}

// One decimal, an exact half going away from zero; a value just below a half goes down.
TEST_F(ParameterTexts, TimeDisplaysRoundHalvesAwayFromZero) {
    const DisplayCase cases[] = {
        {kRaiseTime, 0.0f, "1.0"},         {kRaiseTime, 1.0f, "251.0"},
        {kRaiseTime, 0.125f, "32.3"},      {kRaiseTime, 0.375f, "94.8"},
        {kRaiseTime, 0.12499999f, "32.2"}, {kDecayTime, 0.0f, "10.0"},
        {kDecayTime, 1.0f, "510.0"},       {kDecayTime, 0.0625f, "41.3"},
        {kDecayTime, 0.1875f, "103.8"},    {kDecayTime, 2.0f, "1010.0"},
    };
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(displayOf(c.index, c.stored), c.text)
            << "index " << c.index << " at " << c.stored;
    }
}

// A time shows only while it spans more than one sample frame; the test uses the float 0.001, so
// 1 ms at 1000 Hz (1.0000000475 frames) still shows.
TEST_F(ParameterTexts, TimesTooShortForOneFrameShowDashes) {
    struct RateCase {
        float rate;
        const char* raise;
        const char* decay;
    };
    const RateCase cases[] = {
        {500.0f, "---", "10.0"},  {99.0f, "---", "---"},   {0.0f, "---", "---"},
        {1000.0f, "1.0", "10.0"}, {100.0f, "---", "10.0"},
    };
    instance->setParameter(kRaiseTime, 0.0f);
    instance->setParameter(kDecayTime, 0.0f);
    for (const RateCase& c : cases) {
        setSampleRate(c.rate);
        EXPECT_EQ(display(kRaiseTime), c.raise) << c.rate << " Hz";
        EXPECT_EQ(display(kDecayTime), c.decay) << c.rate << " Hz";
    }
}

// The Threshold display reads the level derived from the stored value, at once after a change
// and for the program that is current.
TEST_F(ParameterTexts, ThresholdShowsTheDerivedLevel) {
    const DisplayCase cases[] = {
        {kThreshold, 0.0f, "-60.0000"},
        {kThreshold, 0.5f, "-30.0000"},
        {kThreshold, 0.75f, "-15.0000"},
        {kThreshold, 1.0f, "0.000000"},
    };
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(displayOf(c.index, c.stored), c.text) << "at " << c.stored;
    }

    instance->dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(display(kThreshold), "-52.5000");
    instance->setParameter(kThreshold, 0.5f);
    instance->dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(display(kThreshold), "0.000000");
    instance->dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(display(kThreshold), "-30.0000");
}

TEST_F(ParameterTexts, DisplayFollowsTheCurrentProgram) {
    instance->setParameter(kCutoff, 1.0f);
    instance->dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(display(kCutoff), "2400");
    instance->dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(display(kCutoff), "6000");
}

// Raise time is parameter 4 though its field stands after Decay time's.
TEST_F(ParameterTexts, RaiseAndDecayDisplaysReadTheirOwnValues) {
    instance->setParameter(kRaiseTime, 1.0f);
    EXPECT_EQ(display(kRaiseTime), "251.0");
    EXPECT_EQ(display(kDecayTime), "210.0");
    instance->setParameter(kDecayTime, 1.0f);
    EXPECT_EQ(display(kRaiseTime), "251.0");
    EXPECT_EQ(display(kDecayTime), "510.0");
}

TEST_F(ParameterTexts, UnknownIndexLeavesTheBufferAsItWas) {
    for (std::int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
        for (std::int32_t index : {record()->numParams, -1, 1000, INT32_MIN, INT32_MAX}) {
            GuardedText buffer;
            askInto(buffer, opcode, index);
            EXPECT_TRUE(buffer.untouched()) << "opcode " << opcode << ", index " << index;
        }
    }
}

// Texts that would not fit in 8 characters, and values that are not numbers, show " Huge!  ";
// the times keep their own rule, under which a time that is not a number spans no frame.
TEST_F(ParameterTexts, StoredValuesFarOutOfRangeStillFit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const DisplayCase cases[] = {
        {kCutoff, 16666.666f, "99999996"},
        {kCutoff, 16666.668f, " Huge!  "},
        {kCutoff, -1666.6665f, "-9999999"},
        {kCutoff, -1666.6667f, " Huge!  "},
        {kCutoff, 1e30f, " Huge!  "},
        {kCutoff, -1e30f, " Huge!  "},
        {kCutoff, nan, " Huge!  "},
        {kCutoff, inf, " Huge!  "},
        {kResonance, 99999.99f, "9999999%"},
        {kResonance, 100000.0f, " Huge!  "},
        {kResonance, -9999.99f, "-999999%"},
        {kResonance, -10000.0f, " Huge!  "},
        {kSense, 1e30f, " Huge!  "},
        {kSense, -1e30f, " Huge!  "},
        {kSense, nan, " Huge!  "},
        {kSense, -inf, " Huge!  "},
        {kRaiseTime, 3999.99f, "999998.5"},
        {kRaiseTime, 4000.0f, " Huge!  "},
        {kRaiseTime, 1e30f, " Huge!  "},
        {kRaiseTime, inf, " Huge!  "},
        {kRaiseTime, -1e30f, "---"},
        {kRaiseTime, -inf, "---"},
        {kRaiseTime, nan, "---"},
        {kDecayTime, 1e30f, " Huge!  "},
        {kDecayTime, nan, "---"},
    };
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(displayOf(c.index, c.stored), c.text)
            << "index " << c.index << " at " << c.stored;
    }
}

// Every display, whatever is stored and whatever the rate, keeps to 8 characters and its 0.
TEST_F(ParameterTexts, NoDisplayWritesPastNineBytes) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float stored[] = {0.0f,     0.25f, 0.5f, 1.0f, -0.0f, 1e30f,  -1e30f, FLT_MAX,
                            -FLT_MAX, inf,   -inf, nan,  -nan,  1e-45f, 2.0f,   -1.0f};
    for (float rate : {44100.0f, 0.0f, -44100.0f, 1e30f}) {
        setSampleRate(rate);
        for (float value : stored) {
            for (std::int32_t index = 0; index < record()->numParams; ++index) {
                SCOPED_TRACE(testing::Message()
                             << "index " << index << " at " << value << ", " << rate << " Hz");
                instance->setParameter(index, value);
                GuardedText buffer;
                askInto(buffer, effGetParamDisplay, index);
                EXPECT_TRUE(buffer.keptTo(kTextChars));
            }
        }
    }
}

// Under a negative rate a negative time spans frames too: its text carries the sign, and its
// halves still go away from zero.
TEST_F(ParameterTexts, NegativeTimesUnderANegativeRate) {
    setSampleRate(-44100.0f);
    EXPECT_EQ(displayOf(kRaiseTime, -1.0f), "-249.0");
    EXPECT_EQ(displayOf(kRaiseTime, -0.125f), "-30.3");
    EXPECT_EQ(displayOf(kRaiseTime, -400.0f), "-99999.0");
    EXPECT_EQ(displayOf(kRaiseTime, -401.0f), " Huge!  ");
    EXPECT_EQ(displayOf(kRaiseTime, 0.0f), "---");
}

}  // namespace
