// The LV2 plug-in against the VST build: both built libraries loaded as their hosts load them,
// the LV2 one given port values in units, the VST one the 0..1 values of the same settings.
//
// "The same setting": a port value P in units and the 0..1 value v whose display, in the unit
// of the parameter's label, is P. The port value maps to the float v whose display value
// (exactly, before any text is made) lies nearest P; where that display value is P itself, v
// comes back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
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

using envtest::firstDifference;
using envtest::Lv2Instance;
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
     perParameter<float>(
         {0.166666672f, 0.333000004f, 0.5625f, 0.248333365f, 0.0625f, 0.250999987f})},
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
        return render(
            input, block, [&](std::size_t n, float** inputs, float** outputs, std::size_t count) {
                if (before != nullptr) {
                    before(n, nullptr, instance.get());
                }
                instance->processReplacing(inputs, outputs, static_cast<std::int32_t>(count));
            });
    }

    static StereoSignal renderLv2(Lv2Instance& lv2, const StereoSignal& input, std::size_t block,
                                  BeforeBlock before = nullptr) {
        return render(input, block,
                      [&](std::size_t n, float** inputs, float** outputs, std::size_t count) {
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

// Sessions and effect chains find the plug-in by its URI and its ports by index and symbol: none of
// them ever changes (a new port only comes after the last). Written out here, not read from the
// tables the description is written from.
TEST(Lv2Library, KeepsItsUriAndEveryPortsIndexAndSymbol) {
    EXPECT_STREQ(ENVFILTER_LV2_URI, "urn:envelopefilter:lv2:envelopefilter");
    const char* const kSymbols[] = {
        "cutoff",   "resonance", "sense",     "threshold", "raise_time",  "decay_time", "in_left",
        "in_right", "out_left",  "out_right", "enabled",   "input_level", "cutoff_now"};
    std::vector<std::string> symbols(envlv2::kPortCount);
    for (const ParameterFacts& facts : kParameterFacts) {
        symbols.at(facts.index) = facts.symbol;
    }
    for (const envlv2::AudioPortFacts& port : envlv2::kAudioPorts) {
        symbols.at(port.index) = port.symbol;
    }
    symbols.at(envlv2::kEnabledPort.index) = envlv2::kEnabledPort.symbol;
    for (const envlv2::MeterFacts& meter : envlv2::kMeters) {
        symbols.at(meter.index) = meter.symbol;
    }
    ASSERT_EQ(symbols.size(), std::size(kSymbols));
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        EXPECT_EQ(symbols[i], kSymbols[i]) << "port " << i;
    }
}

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
        {kCutoff, 1234, "1234"},       {kCutoff, 5999, "5999"},     {kCutoff, 1, "1"},
        {kResonance, 37, "37%"},       {kResonance, 99, "99%"},     {kSense, -12, "-12%"},
        {kSense, 99, "99%"},           {kSense, -100, "-100%"},     {kThreshold, -30, "-30.0000"},
        {kThreshold, -15, "-15.0000"}, {kRaiseTime, 32.3f, "32.3"}, {kRaiseTime, 250.9f, "250.9"},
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
            {3, kCutoff, 4500, 0.75f}, {3, kResonance, 90, 0.899999976f},
            {10, kSense, -50, 0.25f},  {17, kThreshold, -15, 0.75f},
            {17, kRaiseTime, 1, 0.0f}, {25, kDecayTime, 510, 1.0f},
            {30, kCutoff, kNaN, 0},    {31, kCutoff, 300, 0.0500000007f},
            {33, kSense, 0.0f, 0.5f},  {35, kSense, -0.0f, 0.5f},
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

// The largest step from one sample frame to the next within [first, end) of either channel.
float largestStep(const StereoSignal& s, std::size_t first, std::size_t end) {
    float largest = 0.0f;
    for (std::size_t i = first + 1; i < end; ++i) {
        largest = std::max({largest, std::fabs(s.left[i] - s.left[i - 1]),
                            std::fabs(s.right[i] - s.right[i - 1])});
    }
    return largest;
}

bool sameFrames(const StereoSignal& a, const StereoSignal& b, std::size_t first, std::size_t end) {
    const std::size_t bytes = (end - first) * sizeof(float);
    return std::memcmp(&a.left[first], &b.left[first], bytes) == 0 &&
           std::memcmp(&a.right[first], &b.right[first], bytes) == 0;
}

// A tone low enough that a hard cut in mid-waveform would be the largest step by far.
StereoSignal lowTone(std::size_t frames) {
    StereoSignal s(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] = 0.5f * std::sin(2.0f * 3.14159265f * 110.0f * static_cast<float>(i) / 48000.0f);
        s.right[i] =
            0.5f * std::sin(2.0f * 3.14159265f * 165.0f * static_cast<float>(i) / 48000.0f);
    }
    return s;
}

// The bypass switched by the host between runs, at chosen blocks (one switch in mid-fade), with
// the host's buffers apart and in place: enabled and no fade running, the output is the VST
// build's bit for bit; bypassed and the fade done, the input bit for bit; in each fade no step
// from one frame to the next is larger than the largest of the dry and the wet signal there.
TEST_F(Lv2AgainstVst, BypassSwitchesWithoutAClick) {
    constexpr std::size_t kBlock = 256;
    // The bypass state from each block on: bypassed at 20, enabled at 40, bypassed at 41 (the
    // fade back not done), enabled at 70.
    struct Switch {
        std::size_t block;
        bool bypassed;
    };
    static constexpr Switch kSwitches[] = {{20, true}, {40, false}, {41, true}, {70, false}};
    const auto bypassedAt = [](std::size_t block) {
        bool bypassed = false;
        for (const Switch& s : kSwitches) {
            bypassed = block >= s.block ? s.bypassed : bypassed;
        }
        return bypassed;
    };
    const std::size_t fade = 480;  // 10 ms at 48 kHz (docs/lv2.md)
    const struct {
        const char* name;
        StereoSignal input;
    } signals[] = {{"music", envtest::musicLike(100 * kBlock)},
                   {"low tone", lowTone(100 * kBlock)}};
    for (const auto& signal : signals) {
        SetUp();
        const StereoSignal wet = renderVst(signal.input, kBlock);
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(signal.name) + (inPlace ? ", in place" : ""));
            Lv2Instance lv2(kRate);
            lv2.activate();
            StereoSignal in = signal.input;
            StereoSignal out(in.frames());
            StereoSignal& to = inPlace ? in : out;
            for (std::size_t b = 0; b * kBlock < in.frames(); ++b) {
                lv2.enabled() = bypassedAt(b) ? 0.0f : 1.0f;
                const std::size_t first = b * kBlock;
                lv2.run(&in.left[first], &in.right[first], &to.left[first], &to.right[first],
                        kBlock);
            }
            const StereoSignal& output = to;
            // Each stretch between switches: its fade, then what holds until the next switch.
            std::size_t fadeEnd = 0;
            for (std::size_t k = 0; k <= std::size(kSwitches); ++k) {
                const std::size_t begin = k == 0 ? 0 : kSwitches[k - 1].block * kBlock;
                const std::size_t end =
                    k == std::size(kSwitches) ? in.frames() : kSwitches[k].block * kBlock;
                const bool bypassed = k > 0 && kSwitches[k - 1].bypassed;
                // A fade turned back in mid-way lasts as long as it had run; 0 at the start.
                const std::size_t length = k == 0 ? 0 : std::min(fade, begin - fadeEnd + fade);
                const std::size_t held = std::min(end, begin + length);
                fadeEnd = held;
                if (length > 0) {
                    const float step = largestStep(output, begin - 1, held + 1);
                    const float bound = std::max(largestStep(signal.input, begin - 1, held + 1),
                                                 largestStep(wet, begin - 1, held + 1));
                    EXPECT_LE(step, bound) << "the fade from frame " << begin;
                    std::printf(
                        "%s%s: fade at frame %zu (%s): largest step %.6f, dry %.6f, "
                        "wet %.6f\n",
                        signal.name, inPlace ? ", in place" : "", begin,
                        bypassed ? "to bypassed" : "to enabled", step,
                        largestStep(signal.input, begin - 1, held + 1),
                        largestStep(wet, begin - 1, held + 1));
                }
                EXPECT_TRUE(sameFrames(output, bypassed ? signal.input : wet, held, end))
                    << (bypassed ? "bypassed" : "enabled") << " from frame " << held;
            }
        }
    }
}

// An instance activated with the bypass port at 0 starts bypassed, without a fade: its first run
// gives the input; a value that is not a number leaves the bypass as it was, and any value above
// 0 enables it.
TEST(Lv2Bypass, StartsAsThePortStandsAndTakesAnyValueAboveZeroAsEnabled) {
    const StereoSignal input = envtest::musicLike(4096);
    StereoSignal output(input.frames());
    Lv2Instance lv2(kRate);
    lv2.enabled() = 0.0f;
    lv2.activate();
    lv2.run(input.left.data(), input.right.data(), output.left.data(), output.right.data(), 1024);
    lv2.enabled() = std::nanf("");
    lv2.run(&input.left[1024], &input.right[1024], &output.left[1024], &output.right[1024], 1024);
    EXPECT_TRUE(sameFrames(output, input, 0, 2048));
    lv2.enabled() = 0.25f;
    lv2.run(&input.left[2048], &input.right[2048], &output.left[2048], &output.right[2048], 2048);
    EXPECT_FALSE(sameFrames(output, input, 2048 + 480, 4096));
}

// The cutoff the table gives at a level step, in the Cutoff control's Hz: flat at the Cutoff's
// value up to the threshold, then times 1 + sense slope a step, at most a quarter of the rate.
double tableCutoffHz(const std::array<float, kParameterCount>& units, int step, double rate) {
    const auto value = [&](ParameterIndex i) {
        return static_cast<double>(envlv2::storedValue(kParameterFacts[i], units[i]));
    };
    const double threshold = static_cast<float>(std::pow(10.0, -3.0 + 3.0 * value(kThreshold)));
    const double growth = 1.0 + static_cast<float>(value(kSense) - 0.5);
    double x = static_cast<float>(std::min(1.0, value(kCutoff) / rate * 24000.0));
    for (int i = 0; i <= step; ++i) {
        x = std::min(1.0, i / 256.0 > threshold ? x * growth : x);
    }
    return x * rate / 4.0;
}

// The meters after a second of a known signal, each run's values at its end: silence reads the
// level's minimum and the Cutoff control's value; a full-scale square wave (the level 1 at every
// frame, table step 127) about -6 dB and the cutoff the table reaches there, once the cutoff has
// glided to it; past the meter's range, its maximum. Fast raise and decay times, so that the
// glide ends within a small fraction of a hertz.
TEST(Lv2Meters, ReadTheEnginesLevelAndCutoff) {
    struct Case {
        const char* name;
        double rate;
        std::array<float, kParameterCount> units;
        bool loud;
        float level;
        double cutoff;  // Hz; 0: the table's at step 127
    };
    const Case cases[] = {
        {"silence", 48000, perParameter<float>({2400, 50, 50, -52.5f, 1, 10}), false, -60, 2400},
        {"silence, dark", 44100, perParameter<float>({300, 50, 50, -52.5f, 1, 10}), false, -60,
         300},
        {"full scale", 48000, perParameter<float>({2400, 50, 1, -15, 1, 10}), true,
         static_cast<float>(20.0 * std::log10(127.0 / 256.0)), 0},
        {"full scale, wide open", 48000, perParameter<float>({2400, 50, 50, -52.5f, 1, 10}), true,
         static_cast<float>(20.0 * std::log10(127.0 / 256.0)), 12000},
        {"full scale, past the range", 192000, perParameter<float>({6000, 50, 100, -60, 1, 10}),
         true, static_cast<float>(20.0 * std::log10(127.0 / 256.0)), 24000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lv2Instance lv2(c.rate);
        for (std::int32_t i = 0; i < kParameterCount; ++i) {
            lv2.control(static_cast<ParameterIndex>(i)) = c.units[i];
        }
        lv2.activate();
        StereoSignal input(static_cast<std::size_t>(c.rate));
        for (std::size_t i = 0; c.loud && i < input.frames(); ++i) {
            input.left[i] = (i / 24) % 2 == 0 ? 1.0f : -1.0f;  // 1 kHz at 48 kHz
            input.right[i] = -input.left[i];
        }
        StereoSignal output(input.frames());
        for (std::size_t first = 0; first < input.frames(); first += 500) {
            const auto count =
                static_cast<std::uint32_t>(std::min<std::size_t>(500, input.frames() - first));
            lv2.run(&input.left[first], &input.right[first], &output.left[first],
                    &output.right[first], count);
        }
        EXPECT_EQ(lv2.level(), c.level);
        EXPECT_NEAR(lv2.level(), c.loud ? -6.0f : -60.0f, 0.1f);
        const double cutoff = c.cutoff != 0 ? c.cutoff : tableCutoffHz(c.units, 127, c.rate);
        EXPECT_NEAR(lv2.cutoff(), cutoff, 0.05)
            << "the table's " << tableCutoffHz(c.units, 127, c.rate);
    }
}

// The meters follow the input run by run: a run at half scale reads -12 dB (step 64), a silent one
// the level meter's minimum; the cutoff rises from the Cutoff control's value, then decays back
// to it (within the 2 Hz where the decay's steps round away, at the default decay time).
TEST(Lv2Meters, FollowTheInputRunByRun) {
    Lv2Instance lv2(kRate);
    lv2.activate();
    StereoSignal loud(256);
    std::fill(loud.left.begin(), loud.left.end(), 0.5f);
    StereoSignal quiet(256);
    StereoSignal output(256);
    float lastCutoff = 0.0f;
    for (int run = 0; run < 1000; ++run) {
        const bool isLoud = run < 200;
        StereoSignal& in = isLoud ? loud : quiet;
        lv2.run(in.left.data(), in.right.data(), output.left.data(), output.right.data(), 256);
        EXPECT_EQ(lv2.level(),
                  isLoud ? static_cast<float>(20.0 * std::log10(64.0 / 256.0)) : -60.0f)
            << "run " << run;
        if (run == 199) {
            EXPECT_GT(lv2.cutoff(), 5000.0f);
            lastCutoff = lv2.cutoff();
        }
    }
    EXPECT_LT(lv2.cutoff(), lastCutoff);
    EXPECT_NEAR(lv2.cutoff(), 2400.0f, 2.0f);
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
