// The LV2 plug-in against the VST build: both built libraries loaded as their hosts load them,
// the LV2 one given port values in units, the VST one the 0..1 values of the same settings.
//
// "The same setting": a port value P in units and the 0..1 value v whose display, in the unit
// of the parameter's label, is P. The port value maps to the float v whose display value
// (exactly, before any text is made) lies nearest P; where that display value is P itself, v
// comes back exactly.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "effect/parameter_facts.h"
#include "lv2/plugin_uri.h"
#include "lv2/ports.h"
#include "tests/lv2/loaded_lv2.h"
#include "tests/support/bits.h"
#include "tests/support/block_render.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/parameter_expectations.h"
#include "tests/support/signals.h"

namespace {

using envtest::Lv2Instance;
using envtest::firstDifference;
using envtest::sameBits;
using envtest::StereoSignal;

constexpr double kRate = 48000.0;

// One setting in both forms: port values in units (LV2) and stored values (VST), in index order.
struct Setting {
    const char* name;
    std::array<float, kParameterCount> units;
    std::array<float, kParameterCount> values;
};

using envtest::perParameter;

const Setting kSettings[] = {
    {"defaults", perParameter<float>({2400, 50, 50, -52.5f, 63.5f, 210}),
     envtest::expectedDefaults()},
    {"bright", perParameter<float>({4500, 90, 100, -30, 1, 10}),
     perParameter<float>({0.75f, 0.899999976f, 1, 0.5f, 0, 0})},
    {"dark", perParameter<float>({300, 25, -50, -15, 251, 510}),
     perParameter<float>({0.0500000007f, 0.25f, 0.25f, 0.75f, 1, 1})},
    {"odd", perParameter<float>({1000, 33.3f, 12.5f, -45.1f, 16.625f, 135.5f}),
     perParameter<float>({0.166666672f, 0.333000004f, 0.5625f, 0.248333365f, 0.0625f,
                          0.250999987f})},
    // Outside every range: clamped to the nearer end.
    {"clamped",
     perParameter<float>({-5, 1e9f, -1000, 6, -1, std::numeric_limits<float>::infinity()}),
     perParameter<float>({0, 1, 0, 1, 0, 1})},
};

void expectSameRender(const StereoSignal& lv2, const StereoSignal& vst) {
    EXPECT_TRUE(sameBits(lv2.left, vst.left) && sameBits(lv2.right, vst.right))
        << "first difference at " << firstDifference(lv2, vst);
}

// Calls back between blocks: block number, and whether it is the LV2 side.
using BeforeBlock = void (*)(std::size_t block, Lv2Instance* lv2, envhost::PluginInstance* vst);

class Lv2AgainstVst : public envtest::LoadedPlugin {
protected:
    void SetUp() override {
        LoadedPlugin::SetUp();
        instance->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    }

    StereoSignal renderVst(const StereoSignal& input, std::size_t block,
                           BeforeBlock before = nullptr) {
        return render(input, block, [&](std::size_t n, float** inputs, float** outputs,
                                        std::size_t count) {
            if (before != nullptr) {
                before(n, nullptr, instance.get());
            }
            instance->processReplacing(inputs, outputs, static_cast<std::int32_t>(count));
        });
    }

    static StereoSignal renderLv2(Lv2Instance& lv2, const StereoSignal& input, std::size_t block,
                                  BeforeBlock before = nullptr) {
        return render(input, block, [&](std::size_t n, float** inputs, float** outputs,
                                        std::size_t count) {
            if (before != nullptr) {
                before(n, &lv2, nullptr);
            }
            lv2.run(inputs[0], inputs[1], outputs[0], outputs[1],
                    static_cast<std::uint32_t>(count));
        });
    }

private:
    // The input in blocks of `block` sample frames; runBlock(blockNumber, inputs, outputs, count).
    template <typename RunBlock>
    static StereoSignal render(const StereoSignal& input, std::size_t block, RunBlock runBlock) {
        StereoSignal in = input;
        StereoSignal output(input.frames());
        envtest::renderInBlocks(in, output, {block},
                                [&](std::size_t n, std::size_t, float** inputs, float** outputs,
                                    std::size_t count) { runBlock(n, inputs, outputs, count); });
        return output;
    }
};

TEST(Lv2Library, GivesOneDescriptorWithThePluginUri) {
    const envtest::DescriptorFunction descriptor = envtest::lv2DescriptorFunction();
    ASSERT_NE(descriptor(0), nullptr);
    EXPECT_STREQ(descriptor(0)->URI, ENVFILTER_LV2_URI);
    EXPECT_EQ(descriptor(1), nullptr);
    EXPECT_EQ(descriptor(0)->extension_data("http://lv2plug.in/ns/ext/state#interface"), nullptr);
}

// Every stored value whose display value is a float comes back from that port value exactly:
// all multiples of 2^-20 from 0 to 1, and a million random floats.
TEST(PortMapping, AStoredValueComesBackFromItsDisplayedValue) {
    std::vector<float> values;
    for (std::uint32_t k = 0; k <= (1u << 20); ++k) {
        values.push_back(static_cast<float>(k) / static_cast<float>(1u << 20));
    }
    std::mt19937 random(12);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 1000000; ++i) {
        values.push_back(unit(random));
    }
    for (const ParameterFacts& facts : kParameterFacts) {
        std::size_t checked = 0;
        std::size_t wrong = 0;
        for (float v : values) {
            const double display = unitsOf(facts, v);
            const auto port = static_cast<float>(display);
            if (static_cast<double>(port) != display) {
                continue;
            }
            ++checked;
            if (envlv2::storedValue(facts, port) != v && ++wrong <= 3) {
                ADD_FAILURE() << facts.name << ": " << port << " gives "
                              << envlv2::storedValue(facts, port) << ", not " << v;
            }
        }
        EXPECT_EQ(wrong, 0u) << facts.name;
        EXPECT_GT(checked, 100000u) << facts.name;
    }
}

// Any port value in the range gives the float whose display value lies nearest it, compared
// with both neighbours in extended precision (a product of a float and the range's width is
// exact there).
TEST(PortMapping, AnyPortValueGivesTheFloatWhoseDisplayLiesNearest) {
    std::mt19937 random(7);
    for (const ParameterFacts& facts : kParameterFacts) {
        std::uniform_real_distribution<float> inRange(static_cast<float>(facts.minimum),
                                                      static_cast<float>(facts.maximum));
        std::vector<float> ports;
        for (int i = 0; i < 200000; ++i) {
            ports.push_back(inRange(random));
        }
        for (int tenths = 0; tenths <= 10 * static_cast<int>(facts.maximum - facts.minimum);
             ++tenths) {
            ports.push_back(static_cast<float>(facts.minimum + tenths / 10.0));
        }
        std::size_t wrong = 0;
        for (float port : ports) {
            const float v = envlv2::storedValue(facts, port);
            auto distance = [&](float candidate) {
                const long double display =
                    static_cast<long double>(facts.minimum) +
                    static_cast<long double>(facts.maximum - facts.minimum) * candidate;
                return std::fabs(display - static_cast<long double>(port));
            };
            const float below = std::nextafter(v, -1.0f);
            const float above = std::nextafter(v, 2.0f);
            if ((distance(below) < distance(v) || distance(above) < distance(v)) && ++wrong <= 3) {
                ADD_FAILURE() << facts.name << ": " << port << " gives " << v;
            }
        }
        EXPECT_EQ(wrong, 0u) << facts.name;
    }
}

TEST(PortMapping, ValuesOutsideTheRangeTakeItsNearerEnd) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    for (const ParameterFacts& facts : kParameterFacts) {
        const auto minimum = static_cast<float>(facts.minimum);
        const auto maximum = static_cast<float>(facts.maximum);
        for (float below : {std::nextafter(minimum, -kInfinity), minimum - 1000.0f, -kInfinity}) {
            EXPECT_EQ(envlv2::storedValue(facts, below), 0.0f) << facts.name << " " << below;
        }
        for (float above : {std::nextafter(maximum, kInfinity), maximum + 1000.0f, kInfinity}) {
            EXPECT_EQ(envlv2::storedValue(facts, above), 1.0f) << facts.name << " " << above;
        }
        EXPECT_EQ(envlv2::storedValue(facts, minimum), 0.0f);
        EXPECT_EQ(envlv2::storedValue(facts, maximum), 1.0f);
    }
    // −0 is the range's 0, stored as +0.
    EXPECT_FALSE(std::signbit(envlv2::storedValue(kParameterFacts[kCutoff], -0.0f)));
}

class VstDisplay : public envtest::LoadedPlugin {};

// The VST build shows the stored value of a port value as that port value: the mapping is the
// display's inverse, and the defaults are the VST build's defaults.
TEST_F(VstDisplay, ShowsThePortValueItsStoredValueCameFrom) {
    for (const ParameterFacts& facts : kParameterFacts) {
        EXPECT_EQ(envlv2::storedValue(facts, static_cast<float>(facts.defaultUnits)),
                  instance->getParameter(facts.index))
            << facts.name;
    }
    struct Case {
        ParameterIndex index;
        float units;
        const char* display;
    };
    static constexpr Case kCases[] = {
        {kCutoff, 1234, "1234"},       {kCutoff, 5999, "5999"},       {kCutoff, 1, "1"},
        {kResonance, 37, "37%"},       {kResonance, 99, "99%"},       {kSense, -12, "-12%"},
        {kSense, 99, "99%"},           {kSense, -100, "-100%"},       {kThreshold, -30, "-30.0000"},
        {kThreshold, -15, "-15.0000"}, {kRaiseTime, 32.3f, "32.3"},   {kRaiseTime, 250.9f, "250.9"},
        {kDecayTime, 123.4f, "123.4"}, {kDecayTime, 10.1f, "10.1"},
    };
    static_assert(envtest::namesEveryParameter(kCases), "a display case for each parameter");
    for (const Case& c : kCases) {
        instance->setParameter(c.index, envlv2::storedValue(kParameterFacts[c.index], c.units));
        EXPECT_EQ(instance->parameterDisplay(c.index), c.display)
            << kParameterFacts[c.index].name << " " << c.units;
    }
}

// Every setting at several block sizes, bit for bit.
TEST_F(Lv2AgainstVst, RendersEverySettingAsTheVstBuildDoes) {
    const StereoSignal input = envtest::musicLike(30000);
    for (const Setting& setting : kSettings) {
        for (std::size_t block : {1u, 64u, 333u, 512u}) {
            SCOPED_TRACE(std::string(setting.name) + ", block " + std::to_string(block));
            SetUp();  // a fresh VST instance
            for (std::int32_t i = 0; i < kParameterCount; ++i) {
                instance->setParameter(i, setting.values[i]);
            }
            Lv2Instance lv2(kRate);
            for (std::int32_t i = 0; i < kParameterCount; ++i) {
                lv2.control(static_cast<ParameterIndex>(i)) = setting.units[i];
            }
            lv2.activate();
            expectSameRender(renderLv2(lv2, input, block), renderVst(input, block));
        }
    }
}

// Port changes between runs act from the next run's first frame, as the VST build's parameter
// changes between blocks do, and leave the filter running. A port that is not a number leaves
// its parameter as it was, and so does -0 on a port whose value in force is 0.
TEST_F(Lv2AgainstVst, PortChangesApplyFromTheNextRun) {
    const StereoSignal input = envtest::musicLike(20000);
    static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const BeforeBlock changes = [](std::size_t block, Lv2Instance* lv2,
                                   envhost::PluginInstance* vst) {
        struct Change {
            std::size_t block;
            ParameterIndex index;
            float units, value;
        };
        static constexpr Change kChanges[] = {
            {3, kCutoff, 4500, 0.75f},       {3, kResonance, 90, 0.899999976f},
            {10, kSense, -50, 0.25f},        {17, kThreshold, -15, 0.75f},
            {17, kRaiseTime, 1, 0.0f},       {25, kDecayTime, 510, 1.0f},
            {30, kCutoff, kNaN, 0},          {31, kCutoff, 300, 0.0500000007f},
            {33, kSense, 0.0f, 0.5f},        {35, kSense, -0.0f, 0.5f},
        };
        static_assert(envtest::namesEveryParameter(kChanges), "a change of each parameter");
        for (const Change& c : kChanges) {
            if (c.block != block) {
                continue;
            }
            if (lv2 != nullptr) {
                lv2->control(c.index) = c.units;
            } else if (!std::isnan(c.units)) {
                vst->setParameter(c.index, c.value);
            }
        }
    };
    Lv2Instance lv2(kRate);
    lv2.activate();
    expectSameRender(renderLv2(lv2, input, 256, changes), renderVst(input, 256, changes));
}

// activate after a run clears the filter, as a program selection does: what follows is a fresh
// render with the same settings.
TEST_F(Lv2AgainstVst, ActivateStartsTheFilterFromSilence) {
    const StereoSignal first = envtest::musicLike(10000, 3);
    const StereoSignal input = envtest::musicLike(10000, 5);
    const Setting& setting = kSettings[1];
    Lv2Instance lv2(kRate);
    for (std::int32_t i = 0; i < kParameterCount; ++i) {
        lv2.control(static_cast<ParameterIndex>(i)) = setting.units[i];
        instance->setParameter(i, setting.values[i]);
    }
    lv2.activate();
    renderLv2(lv2, first, 128);
    lv2.deactivate();
    lv2.activate();
    expectSameRender(renderLv2(lv2, input, 128), renderVst(input, 128));
}

// In place: each output on its own input's buffer, or on the other channel's: the same samples
// as with buffers of their own.
TEST_F(Lv2AgainstVst, RunsInPlace) {
    const StereoSignal input = envtest::musicLike(8192);
    StereoSignal separate(input.frames());
    {
        Lv2Instance lv2(kRate);
        lv2.activate();
        lv2.run(input.left.data(), input.right.data(), separate.left.data(), separate.right.data(),
                8192);
    }
    {
        StereoSignal shared = input;
        Lv2Instance lv2(kRate);
        lv2.activate();
        lv2.run(shared.left.data(), shared.right.data(), shared.left.data(), shared.right.data(),
                8192);
        expectSameRender(shared, separate);
    }
    {
        StereoSignal crossed = input;
        Lv2Instance lv2(kRate);
        lv2.activate();
        lv2.run(crossed.left.data(), crossed.right.data(), crossed.right.data(),
                crossed.left.data(), 8192);
        std::swap(crossed.left, crossed.right);
        expectSameRender(crossed, separate);
    }
}

// A host that has not connected an audio port gets no output written and no crash.
TEST(Lv2Ports, RunWithoutAudioPortsDoesNothing) {
    Lv2Instance lv2(kRate);
    lv2.activate();
    std::vector<float> buffer(64, 0.5f);
    lv2.connect(envlv2::kInLeft, buffer.data());
    lv2.runOnly(64);
    EXPECT_EQ(buffer, std::vector<float>(64, 0.5f));
}

}  // namespace
