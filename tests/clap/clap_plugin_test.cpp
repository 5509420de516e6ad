// The CLAP plug-in against the VST build: EnvelopeFilter.clap through the tests' own CLAP host
// (clap_host.h), given values in units, and the VST library through our host library, given the
// 0..1 values of the same settings, at the same sample frames.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "clap/plugin_id.h"
#include "dsp/bypass_crossfade.h"
#include "effect/parameter_facts.h"
#include "tests/clap/clap_host.h"
#include "tests/support/bits.h"
#include "tests/support/block_render.h"
#include "tests/support/fp_control.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/parameter_expectations.h"
#include "tests/support/signals.h"

namespace {

using envtest::ClapInstance;
using envtest::EventList;
using envtest::firstDifference;
using envtest::perParameter;
using envtest::StereoSignal;

// One setting in both forms: values in units (CLAP) and stored values (VST), in index order.
struct Setting {
    // Only used to label failure messages. The tests pick rows by position in kSettings, never by
    // this name.
    const char* name;
    // units[i] and values[i] describe the same parameter, and i also serves as the CLAP parameter
    // id and the VST parameter index, so both arrays must keep the same order.
    std::array<double, kParameterCount> units;
    std::array<float, kParameterCount> values;
};

// Each stored value is (units - minimum) / (maximum - minimum). In "odd", a sense of 12.5 in
// -100..100 gives 112.5 / 200 = 0.5625, and a raise time of 16.625 in 1..251 gives 15.625 / 250 =
// 0.0625. The tests below take rows 0, 3 and 4 by number, so a new row belongs at the end.
const Setting kSettings[] = {
    {"defaults", perParameter<double>({2400, 50, 50, -52.5, 63.5, 210}),
     envtest::expectedDefaults()},
    {"minimum", perParameter<double>({0, 0, -100, -60, 1, 10}),
     perParameter<float>({0, 0, 0, 0, 0, 0})},
    {"maximum", perParameter<double>({6000, 100, 100, 0, 251, 510}),
     perParameter<float>({1, 1, 1, 1, 1, 1})},
    {"bright", perParameter<double>({4500, 90, 100, -30, 1, 10}),
     perParameter<float>({0.75f, 0.899999976f, 1, 0.5f, 0, 0})},
    {"odd", perParameter<double>({1000, 33.3f, 12.5, -45.1f, 16.625, 135.5}),
     perParameter<float>(
         {0.166666672f, 0.333000004f, 0.5625f, 0.248333365f, 0.0625f, 0.250999987f})},
    // Outside every range: clamped to the nearer end.
    {"clamped",
     perParameter<double>({-5, 1e300, -1000, 6, -1, std::numeric_limits<double>::infinity()}),
     perParameter<float>({0, 1, 0, 1, 0, 1})},
};

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
// Blocks of 1 make each frame its own process call, and 333 puts block boundaries at frames that
// are no multiple of a power of two, such as 333, 666 and 999.
constexpr std::size_t kBlocks[] = {1, 64, 333, 4096};

// A parameter change at a sample frame of the whole render: the CLAP id is the index (the bypass
// is kParameterCount, which the VST build has not).
struct Change {
    // Counted from the start of the render, not of a block. A list of changes must be in ascending
    // order of frame, because both renderers walk it once with an index that only moves forward.
    std::size_t frame;
    std::int32_t index;
    double units;
    // Read by renderVst only. The bypass switches further down go to renderClap alone, so they
    // leave it at 0.
    float value;  // the stored value of `units`
};

// Changes at odd frames, two of them at one frame, across block boundaries of every size.
const Change kChanges[] = {
    {0, kCutoff, 300, 0.05f},
    {1, kResonance, 90, 0.9f},
    {77, kCutoff, 4500, 0.75f},
    {77, kSense, 100, 1.0f},
    {1001, kThreshold, -30, 0.5f},
    {4097, kDecayTime, 10, 0.0f},
    {4099, kRaiseTime, 251, 1.0f},
    {9999, kCutoff, 1000, 0.166666672f},
    {12345, kResonance, 33.3f, 0.333000004f},
};

// One VST instance serves all the renderVst calls of a test, while renderClap makes a new CLAP
// instance unless it is given one. The comparisons therefore depend on renderVst setting up
// everything it needs at its start.
class ClapAgainstVst : public envtest::LoadedPlugin {
protected:
    // The VST build at `rate`, in blocks of `block` frames, split further at each change.
    StereoSignal renderVst(const StereoSignal& input, double rate, std::size_t block,
                           const std::array<float, kParameterCount>& values,
                           const std::vector<Change>& changes = {}) {
        // The only call made between two renders that could clear what the last one left in the
        // filter. The loop below then overwrites all the parameters, so no changed value of an
        // earlier render stays in force.
        instance->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        for (std::int32_t i = 0; i < kParameterCount; ++i) {
            instance->setParameter(i, values[i]);
        }
        // The block callback gets writable pointers, so the render works on a copy and the
        // caller's input stays good for the next render.
        StereoSignal in = input;
        StereoSignal out(input.frames());
        // Kept outside the callback and captured by reference, so that the walk through the
        // changes carries on from block to block.
        std::size_t next = 0;
        envtest::renderInBlocks(
            in, out, {block},
            [&](std::size_t, std::size_t first, float** inputs, float** outputs,
                std::size_t count) {
                std::size_t done = 0;
                // Cuts the block at each change, since setParameter carries no frame of its own.
                // With blocks of 64, the block from frame 64 meets the two changes at 77: it
                // processes 13 frames, sets both parameters, then processes the other 51.
                while (done < count) {
                    std::size_t until = count;
                    // Takes every change due by the current position, so that several at one frame
                    // are all set, in list order, before the next frame is processed.
                    for (; next < changes.size() && changes[next].frame <= first + done; ++next) {
                        instance->setParameter(changes[next].index, changes[next].value);
                    }
                    // After the loop above, the next change lies strictly beyond first + done. So
                    // until is greater than done, no call gets zero frames, and the while loop
                    // moves on each time round.
                    if (next < changes.size() && changes[next].frame < first + count) {
                        until = changes[next].frame - first;
                    }
                    float* in2[2] = {inputs[0] + done, inputs[1] + done};
                    float* out2[2] = {outputs[0] + done, outputs[1] + done};
                    instance->processReplacing(in2, out2, static_cast<std::int32_t>(until - done));
                    done = until;
                }
            });
        return out;
    }

    // The CLAP build, on a fresh instance or the one given: the setting by flush before
    // activation, each change as an event in the block that holds its frame.
    static StereoSignal renderClap(const StereoSignal& input, double rate, std::size_t block,
                                   const std::array<double, kParameterCount>& units,
                                   const std::vector<Change>& changes = {}) {
        ClapInstance clap;
        return renderClap(clap, input, rate, block, units, changes);
    }
    static StereoSignal renderClap(ClapInstance& clap, const StereoSignal& input, double rate,
                                   std::size_t block,
                                   const std::array<double, kParameterCount>& units,
                                   const std::vector<Change>& changes) {
        // The index doubles as the CLAP id. The events all have time 0, as a flush has no frames
        // to place them in.
        EventList setting;
        for (std::int32_t i = 0; i < kParameterCount; ++i) {
            setting.addValue(0, static_cast<clapabi::Id>(i), units[i]);
        }
        clap.flush(setting);
        // The block size is also the largest frame count announced to the plug-in, so no later
        // process call may exceed it. EXPECT stands here instead of ASSERT because GoogleTest's
        // ASSERT macros need a function that returns void.
        EXPECT_TRUE(clap.activate(rate, static_cast<std::uint32_t>(block)));
        EXPECT_TRUE(clap.startProcessing());
        StereoSignal in = input;
        StereoSignal out(input.frames());
        std::size_t next = 0;
        EventList events;
        envtest::renderInBlocks(
            in, out, {block},
            [&](std::size_t, std::size_t first, float** inputs, float** outputs,
                std::size_t count) {
                // One list is reused for the whole render; without the clear, the events of
                // earlier blocks would be sent again with each later one.
                events.clear();
                // Event times count from the start of the block. With blocks of 333, the change at
                // frame 1001 falls in the block from 999 and gets time 2. Changes at one frame
                // keep their list order, which matches the order in which renderVst sets them.
                for (; next < changes.size() && changes[next].frame < first + count; ++next) {
                    events.addValue(static_cast<std::uint32_t>(changes[next].frame - first),
                                    static_cast<clapabi::Id>(changes[next].index),
                                    changes[next].units);
                }
                EXPECT_EQ(clap.process(inputs, outputs, static_cast<std::uint32_t>(count), events),
                          clapabi::kProcessContinue);
            });
        // Undoes the start in reverse: CLAP wants processing stopped before the plug-in is
        // deactivated. The instance itself lives on, so a caller that passed its own can still
        // read values or save state.
        clap.stopProcessing();
        clap.deactivate();
        return out;
    }
};

TEST(ClapLibrary, OffersOneDescriptorThroughItsFactory) {
    const clapabi::PluginEntry& entry = envtest::clapEntry();
    EXPECT_GE(entry.clap_version.major, 1u);
    // An unknown factory id must give null, which is how a host learns that a factory is not
    // offered.
    EXPECT_EQ(entry.get_factory("clap.no-such-factory"), nullptr);
    const clapabi::PluginFactory& factory = envtest::clapFactory();
    ASSERT_EQ(factory.get_plugin_count(&factory), 1u);
    // Index 1 is one past the only descriptor, the nearest index out of range.
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 1), nullptr);
    const clapabi::PluginDescriptor* descriptor = factory.get_plugin_descriptor(&factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->id, ENVFILTER_CLAP_ID);
    EXPECT_STREQ(descriptor->name, "EnvelopeFilter");
    EXPECT_STREQ(descriptor->version, ENVFILTER_VERSION);
    std::vector<std::string> features;
    // The feature list carries no count; it ends at a null pointer. The comparison below is of
    // whole vectors, so it also fixes the order of the features.
    for (const char* const* feature = descriptor->features; *feature != nullptr; ++feature) {
        features.emplace_back(*feature);
    }
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "filter", "stereo"}));
    // Another id, or a host of the development versions, gets no instance.
    EXPECT_EQ(factory.create_plugin(&factory, envtest::testHost(), "org.other.plugin"), nullptr);
    // Changes a copy, since testHost() hands out the record that the other tests use too.
    clapabi::Host old = *envtest::testHost();
    old.clap_version = {0, 26, 0};
    EXPECT_EQ(factory.create_plugin(&factory, &old, ENVFILTER_CLAP_ID), nullptr);
}

TEST(ClapExtensions, OneStereoPortEachWayNoLatencyTheSixParametersAndTheBypass) {
    ClapInstance clap;
    const auto* ports = static_cast<const clapabi::PluginAudioPorts*>(
        clap.plugin()->get_extension(clap.plugin(), clapabi::kExtAudioPorts));
    ASSERT_NE(ports, nullptr);
    for (bool input : {true, false}) {
        ASSERT_EQ(ports->count(clap.plugin(), input), 1u);
        clapabi::AudioPortInfo info{};
        ASSERT_TRUE(ports->get(clap.plugin(), 0, input, &info));
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, clapabi::kPortStereo);
        EXPECT_EQ(info.flags & clapabi::kAudioPortIsMain, clapabi::kAudioPortIsMain);
        // The port gives its own id as its in-place partner, which tells the host that input and
        // output may share one buffer. RunsInPlace puts that promise to use.
        EXPECT_EQ(info.in_place_pair, info.id);
        EXPECT_STREQ(info.name, input ? "Input" : "Output");
        // There is one port each way, so index 1 must be refused for the input and for the output.
        EXPECT_FALSE(ports->get(clap.plugin(), 1, input, &info));
    }
    // CLAP lets a host ask for the latency only while the plug-in is active, hence the activation
    // around this query.
    ASSERT_TRUE(clap.activate(48000.0));
    const auto* latency = static_cast<const clapabi::PluginLatency*>(
        clap.plugin()->get_extension(clap.plugin(), clapabi::kExtLatency));
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(clap.plugin()), 0u);
    clap.deactivate();

    // The bypass adds one to the effect's own parameters and comes last, at index kParameterCount.
    ASSERT_EQ(clap.params().count(clap.plugin()), static_cast<std::uint32_t>(kParameterCount + 1));
    for (const ParameterFacts& facts : kParameterFacts) {
        clapabi::ParamInfo info{};
        ASSERT_TRUE(clap.params().get_info(clap.plugin(), facts.index, &info));
        // Id and index being equal is what lets the other tests cast a parameter index straight to
        // a CLAP id.
        EXPECT_EQ(info.id, static_cast<clapabi::Id>(facts.index));
        EXPECT_STREQ(info.name, facts.name);
        EXPECT_EQ(info.min_value, facts.minimum);
        EXPECT_EQ(info.max_value, facts.maximum);
        EXPECT_EQ(info.default_value, facts.defaultUnits);
        // Compared whole, not masked, so an extra flag such as stepped would fail here. The bypass
        // further down does need the stepped flag, having only the values 0 and 1.
        EXPECT_EQ(info.flags, clapabi::kParamIsAutomatable);
        // The value in force on a new instance, as opposed to the default that info merely
        // reports.
        EXPECT_EQ(clap.value(info.id), facts.defaultUnits) << facts.name;
    }
    clapabi::ParamInfo info{};
    ASSERT_TRUE(clap.params().get_info(clap.plugin(), kParameterCount, &info));
    EXPECT_EQ(info.id, static_cast<clapabi::Id>(kParameterCount));
    EXPECT_STREQ(info.name, "Bypass");
    EXPECT_EQ(info.flags,
              clapabi::kParamIsAutomatable | clapabi::kParamIsBypass | clapabi::kParamIsStepped);
    EXPECT_EQ(info.min_value, 0.0);
    EXPECT_EQ(info.max_value, 1.0);
    EXPECT_EQ(info.default_value, 0.0);
    EXPECT_EQ(clap.value(info.id), 0.0);
    EXPECT_FALSE(clap.params().get_info(clap.plugin(), kParameterCount + 1, &info));
    EXPECT_EQ(clap.plugin()->get_extension(clap.plugin(), "clap.gui"), nullptr);
}

TEST_F(ClapAgainstVst, RendersEverySettingAsTheVstBuildDoesAtEveryRateAndBlock) {
    // The same input goes through 3 rates, 6 settings and 4 block sizes, which makes 72 pairs of
    // renders. They are compared bit for bit with no tolerance, so a rounding difference in the
    // conversion from units to stored values is enough to fail.
    const StereoSignal input = envtest::musicLike(20000);
    for (double rate : kRates) {
        for (const Setting& setting : kSettings) {
            for (std::size_t block : kBlocks) {
                const StereoSignal vst = renderVst(input, rate, block, setting.values);
                const StereoSignal clap = renderClap(input, rate, block, setting.units);
                EXPECT_TRUE(envtest::sameBits(clap, vst))
                    << setting.name << " at " << rate << " Hz in blocks of " << block
                    << ": first difference at " << firstDifference(clap, vst);
            }
        }
    }
}

TEST_F(ClapAgainstVst, AppliesEachEventAtItsSampleFrame) {
    const StereoSignal input = envtest::musicLike(16000, 3);
    // The last change is at frame 12345, within the 16000 frames rendered, so each of them has
    // frames after it in which it can show.
    const std::vector<Change> changes(std::begin(kChanges), std::end(kChanges));
    for (std::size_t block : {std::size_t{64}, std::size_t{333}, std::size_t{4096}}) {
        const StereoSignal vst =
            renderVst(input, 48000.0, block, envtest::expectedDefaults(), changes);
        const StereoSignal clap = renderClap(input, 48000.0, block, kSettings[0].units, changes);
        EXPECT_TRUE(envtest::sameBits(clap, vst))
            << "blocks of " << block << ": first difference at " << firstDifference(clap, vst);
    }
    // Applied at the blocks' starts instead, the same changes sound otherwise.
    std::vector<Change> early = changes;
    for (Change& change : early) {
        // Rounds down to a multiple of 4096: 1001 becomes 0, 4097 becomes 4096 and 12345 becomes
        // 12288. The order stays ascending, as renderVst needs. The mismatch expected below shows
        // that the input and changes can reveal wrong timing, so the equality above is not an
        // empty one.
        change.frame -= change.frame % 4096;
    }
    EXPECT_FALSE(
        envtest::sameBits(renderVst(input, 48000.0, 4096, envtest::expectedDefaults(), early),
                          renderClap(input, 48000.0, 4096, kSettings[0].units, changes)));
}

TEST_F(ClapAgainstVst, ActivateAndResetStartTheFilterFromSilence) {
    const StereoSignal input = envtest::musicLike(6000, 5);
    const StereoSignal fresh = renderVst(input, 48000.0, 512, envtest::expectedDefaults());
    ClapInstance clap;
    // Renders the whole input through the one instance without touching its parameters, so the
    // defaults stay in force and only the filter's memory can make the runs differ.
    auto run = [&](StereoSignal& out) {
        StereoSignal in = input;
        EventList none;
        envtest::renderInBlocks(
            in, out, {512},
            [&](std::size_t, std::size_t, float** inputs, float** outputs, std::size_t count) {
                clap.process(inputs, outputs, static_cast<std::uint32_t>(count), none);
            });
    };
    StereoSignal first(input.frames()), afterReset(input.frames()), afterActivate(input.frames());
    ASSERT_TRUE(clap.activate(48000.0, 512));
    run(first);
    // Reset while still active. The first run has left the filter with a history, and any part of
    // it that survived would make the next run differ from a fresh render.
    clap.reset();
    run(afterReset);
    // The second way to a clean start: a full deactivate and activate at the same rate and block
    // size.
    clap.deactivate();
    ASSERT_TRUE(clap.activate(48000.0, 512));
    run(afterActivate);
    EXPECT_TRUE(envtest::sameBits(first, fresh));
    EXPECT_TRUE(envtest::sameBits(afterReset, fresh));
    EXPECT_TRUE(envtest::sameBits(afterActivate, fresh));
}

TEST_F(ClapAgainstVst, RunsInPlace) {
    const StereoSignal input = envtest::musicLike(5000, 9);
    // The reference is rendered with separate input and output buffers, so the in-place result is
    // held against an ordinary one.
    const StereoSignal vst = renderVst(input, 44100.0, 333, kSettings[3].values);
    ClapInstance clap;
    EventList setting;
    for (std::int32_t i = 0; i < kParameterCount; ++i) {
        setting.addValue(0, static_cast<clapabi::Id>(i), kSettings[3].units[i]);
    }
    clap.flush(setting);
    ASSERT_TRUE(clap.activate(44100.0, 333));
    StereoSignal buffer = input;
    // renderInBlocks wants an output signal, but the callback ignores it and the result ends up in
    // buffer.
    StereoSignal unused(input.frames());
    EventList none;
    envtest::renderInBlocks(
        buffer, unused, {333},
        [&](std::size_t, std::size_t, float** inputs, float**, std::size_t count) {
            // The same pointers serve as input and output. Code that wrote an output sample before
            // it had read the input at that frame would spoil its own input.
            clap.process(inputs, inputs, static_cast<std::uint32_t>(count), none);
        });
    EXPECT_TRUE(envtest::sameBits(buffer, vst)) << firstDifference(buffer, vst);
}

// ---- parameter texts

struct TextCase {
    // The three tables below share this type. The conversions to text go from units to text and
    // the accepted texts the other way; in the refused texts, units is a filler that nothing
    // reads.
    ParameterIndex index;
    double units;
    const char* text;
};

TEST(ClapParams, ValueToTextGivesTheEffectsOwnTextForTheValueGiven) {
    // The last case is out of range: 1e9 ms is shown as the end of the range, 510.0 ms, and is not
    // refused.
    const TextCase kCases[] = {
        {kCutoff, 2400, "2400 Hz"},
        {kCutoff, 0, "0 Hz"},
        {kResonance, 50, "50%"},
        {kSense, -100, "-100%"},
        {kThreshold, -52.5, "-52.5000 dB"},
        {kRaiseTime, 63.5, "63.5 ms"},
        {kDecayTime, 210, "210.0 ms"},
        {kDecayTime, 1e9, "510.0 ms"},
    };
    ClapInstance clap;
    for (const TextCase& c : kCases) {
        char text[64];
        ASSERT_TRUE(
            clap.params().value_to_text(clap.plugin(), c.index, c.units, text, sizeof text));
        EXPECT_STREQ(text, c.text) << kParameterFacts[c.index].name << " " << c.units;
    }
    // The value in force is not changed by it.
    EXPECT_EQ(clap.value(kCutoff), 2400.0);
    // Cut to the buffer's capacity, and nothing at all without one.
    char small[4] = {'x', 'x', 'x', 'x'};
    // A capacity of 3 holds two characters and the terminator, so "2400 Hz" becomes "24". Cutting
    // the text still counts as success, while a capacity of 0, with no room even for the
    // terminator, does not.
    ASSERT_TRUE(clap.params().value_to_text(clap.plugin(), kCutoff, 2400, small, 3));
    EXPECT_STREQ(small, "24");
    EXPECT_FALSE(clap.params().value_to_text(clap.plugin(), kCutoff, 2400, small, 0));
    EXPECT_FALSE(clap.params().value_to_text(clap.plugin(), kCutoff, std::nan(""), small, 4));
    // The bypass has id kParameterCount, so one more is the first id that belongs to no parameter.
    EXPECT_FALSE(clap.params().value_to_text(clap.plugin(), kParameterCount + 1, 1, small, 4));
    // The bypass's own texts.
    ASSERT_TRUE(clap.params().value_to_text(clap.plugin(), kParameterCount, 1, small, 4));
    EXPECT_STREQ(small, "On");
    // "Off" and its terminator fill the four bytes exactly, so an off-by-one in the cutting would
    // show here.
    ASSERT_TRUE(clap.params().value_to_text(clap.plugin(), kParameterCount, 0, small, 4));
    EXPECT_STREQ(small, "Off");
}

TEST(ClapParams, TextToValueTakesWhatEnvfilterSetTakesInUnits) {
    // The unit may be missing, spaced or in another case, and a scaled one is converted: 2.4 kHz
    // gives 2400 and 0.0635 s gives 63.5 ms. The expected 33.3f is the float widened to double,
    // which differs from the double 33.3, so the result must have float precision.
    const TextCase kTaken[] = {
        {kCutoff, 2400, "2400 Hz"},      {kCutoff, 2400, "2.4kHz"},
        {kCutoff, 2400, "2400"},         {kResonance, 50, "50%"},
        {kResonance, 50, " 50 % "},      {kSense, -100, "-100%"},
        {kThreshold, -52.5, "-52.5 dB"}, {kThreshold, -52.5, "-52.5000 DB"},
        {kRaiseTime, 63.5, "0.0635 s"},  {kDecayTime, 210, "210.0 ms"},
        {kResonance, 33.3f, "33.3%"},
    };
    ClapInstance clap;
    for (const TextCase& c : kTaken) {
        double value = -1;
        ASSERT_TRUE(clap.params().text_to_value(clap.plugin(), c.index, c.text, &value)) << c.text;
        EXPECT_EQ(value, c.units) << c.text;
    }
    // Out-of-range numbers are refused here, not clamped as value_to_text does: 7000 Hz is above
    // the 6000 Hz maximum. The rest are a unit of another kind, no number at all, an unknown or
    // repeated unit, and 1e999, which overflows a double.
    const TextCase kRefused[] = {
        {kResonance, 0, "50 Hz"},   {kCutoff, 0, "7000 Hz"}, {kCutoff, 0, "-1"},
        {kCutoff, 0, "nan"},        {kCutoff, 0, ""},        {kCutoff, 0, "Hz"},
        {kCutoff, 0, "12 parsecs"}, {kCutoff, 0, "1e999"},   {kDecayTime, 0, "---"},
        {kCutoff, 0, "2400 Hz Hz"},
    };
    for (const TextCase& c : kRefused) {
        double value = -1;
        EXPECT_FALSE(clap.params().text_to_value(clap.plugin(), c.index, c.text, &value)) << c.text;
        // A refusal must leave the caller's variable alone, so it still holds the -1 put there
        // before the call.
        EXPECT_EQ(value, -1) << c.text;
    }
    for (const char* on : {"On", "on", "1"}) {
        double value = -1;
        EXPECT_TRUE(clap.params().text_to_value(clap.plugin(), kParameterCount, on, &value)) << on;
        EXPECT_EQ(value, 1.0) << on;
    }
    double bypass = -1;
    EXPECT_FALSE(clap.params().text_to_value(clap.plugin(), kParameterCount, "maybe", &bypass));
    // What value_to_text gives, text_to_value takes back.
    for (const ParameterFacts& facts : kParameterFacts) {
        char text[64];
        double value = -1;
        ASSERT_TRUE(clap.params().value_to_text(clap.plugin(), facts.index, facts.defaultUnits,
                                                text, sizeof text));
        ASSERT_TRUE(clap.params().text_to_value(clap.plugin(), facts.index, text, &value)) << text;
        // Exact equality works because each default survives its printed form: -52.5 prints as
        // "-52.5000 dB" and reads back as -52.5.
        EXPECT_EQ(value, facts.defaultUnits) << text;
    }
}

// ---- state

std::vector<unsigned char> stateOf(const std::array<double, kParameterCount>& units) {
    // The instance is never activated: a flush and a save both work on an inactive plug-in.
    ClapInstance clap;
    EventList setting;
    for (std::int32_t i = 0; i < kParameterCount; ++i) {
        setting.addValue(0, static_cast<clapabi::Id>(i), units[i]);
    }
    clap.flush(setting);
    return clap.save();
}

TEST_F(ClapAgainstVst, AStateLoadedInAnotherInstanceRendersTheSame) {
    // The "odd" row, whose values are mostly not round in the stored form, so lost precision would
    // show.
    const Setting& setting = kSettings[4];
    const std::vector<unsigned char> state = stateOf(setting.units);
    ClapInstance other;
    ASSERT_TRUE(other.load(state));
    for (const ParameterFacts& facts : kParameterFacts) {
        // Compared as floats because the state keeps each value as a 4-byte float in 0..1, and
        // turning that back into units need not give the very same double.
        EXPECT_EQ(static_cast<float>(other.value(facts.index)),
                  static_cast<float>(setting.units[facts.index]))
            << facts.name;
    }
    // Saving what was loaded gives the same bytes, so repeated saves and loads cannot make a
    // setting drift.
    EXPECT_EQ(other.save(), state);
    // Through streams that move one byte a call.
    envtest::MemoryStream slow;
    slow.bytes = state;
    // A CLAP stream may move fewer bytes than asked for, so load and save have to loop until they
    // are done and not take a short count for an error or the end.
    slow.step = 1;
    ClapInstance third;
    ASSERT_TRUE(third.load(slow));
    envtest::MemoryStream slowOut;
    slowOut.step = 1;
    ASSERT_TRUE(third.save(slowOut));
    EXPECT_EQ(slowOut.bytes, state);

    const StereoSignal input = envtest::musicLike(8000, 2);
    const StereoSignal vst = renderVst(input, 48000.0, 256, setting.values);
    // Activated only after the load, so the render shows that the loaded values reach the filter
    // and are not just reported by value().
    ASSERT_TRUE(other.activate(48000.0, 256));
    StereoSignal in = input;
    StereoSignal out(input.frames());
    EventList none;
    envtest::renderInBlocks(
        in, out, {256},
        [&](std::size_t, std::size_t, float** inputs, float** outputs, std::size_t count) {
            other.process(inputs, outputs, static_cast<std::uint32_t>(count), none);
        });
    EXPECT_TRUE(envtest::sameBits(out, vst)) << firstDifference(out, vst);
}

TEST(ClapState, AHostileStateFailsAndLeavesTheSettings) {
    const std::vector<unsigned char> good = stateOf(kSettings[3].units);
    // Offsets in the format (clap/state_codec.h): header words, then 32-byte names and values.
    auto changed = [&](std::size_t at, unsigned char byte) {
        std::vector<unsigned char> bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    auto withFloat = [&](std::size_t at, float value) {
        std::vector<unsigned char> bytes = good;
        std::memcpy(&bytes[at], &value, sizeof value);
        return bytes;
    };
    std::vector<unsigned char> longer = good;
    // A valid state with one byte too many must fail, so the length has to match exactly and not
    // merely suffice.
    longer.push_back(0);
    std::vector<unsigned char> unnamed = good;
    // Fills all 32 bytes of the first name, leaving no zero to end it. Code that read it as a C
    // string would run on into the values behind it.
    std::memset(&unnamed[24], 'A', 32);
    // Each row spoils one thing. The first value starts at 24 + 32 = 56, just after the first
    // name. The infinity sits in the last four bytes, with everything before it valid, so a load
    // that stored values as it read them would have changed the settings by then.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } kHostile[] = {
        {"empty", {}},
        {"truncated", std::vector<unsigned char>(good.begin(), good.end() - 1)},
        {"a byte longer", longer},
        {"another mark", changed(0, 'X')},
        {"version 2", changed(4, 2)},
        {"five programs", changed(8, 5)},
        {"seven parameters", changed(12, 7)},
        {"program 4 current", changed(16, 4)},
        {"bypass 2", changed(20, 2)},
        {"a name without its end", unnamed},
        {"a value above 1", withFloat(24 + 32, 1.5f)},
        {"a value below 0", withFloat(24 + 32 + 4, -0.25f)},
        {"a NaN", withFloat(24 + 32 + 8, std::numeric_limits<float>::quiet_NaN())},
        {"an infinity", withFloat(good.size() - 4, std::numeric_limits<float>::infinity())},
    };
    ClapInstance clap;
    EventList setting;
    // 1234 is neither the default 2400 nor the 4500 held in the good state, so a partial load and
    // a fall back to defaults would both be noticed.
    setting.addValue(0, kCutoff, 1234);
    clap.flush(setting);
    const std::vector<unsigned char> before = clap.save();
    for (const auto& hostile : kHostile) {
        EXPECT_FALSE(clap.load(hostile.bytes)) << hostile.what;
        // Comparing the whole saved state covers the settings that value() is not asked about.
        EXPECT_EQ(clap.save(), before) << hostile.what;
        EXPECT_EQ(clap.value(kCutoff), 1234.0) << hostile.what;
    }
    // Streams that fail: a read or write error, part-way.
    envtest::MemoryStream failing;
    // The bytes themselves are valid here; only the stream fails. What has been read by then must
    // be dropped without touching the settings.
    failing.bytes = good;
    failing.step = 10;
    failing.failAfter = 3;
    EXPECT_FALSE(clap.load(failing));
    EXPECT_EQ(clap.save(), before);
    envtest::MemoryStream full;
    full.failAfter = 0;
    EXPECT_FALSE(clap.save(full));
}

// ---- the bypass

// The bypass switched at odd frames (on, back off in mid-fade, on again to the end) renders as
// the VST build's output mixed with the input by the one crossfade, at the same frames; once the
// fade is done the output is the input, bit for bit, subnormal samples included.
TEST_F(ClapAgainstVst, TheBypassFadesToTheInputAndBack) {
    // 12000 frames of music followed by 8000 of very small samples, so the end of the signal shows
    // whether the held bypass flushes subnormal values to zero.
    StereoSignal input = envtest::musicLike(12000, 4);
    const StereoSignal tail = envtest::denormalTail(8000);
    input.left.insert(input.left.end(), tail.left.begin(), tail.left.end());
    input.right.insert(input.right.end(), tail.right.begin(), tail.right.end());
    const std::vector<Change> switches = {{1001, kParameterCount, 1, 0},
                                          {1201, kParameterCount, 0, 0},
                                          {5003, kParameterCount, 1, 0}};

    // The VST render takes no changes at all. The expected fade is mixed over it afterwards, in
    // place.
    StereoSignal expected = renderVst(input, 48000.0, 333, envtest::expectedDefaults());
    BypassCrossfade fade;
    fade.setSampleRate(48000.0);
    fade.reset(false);
    std::size_t done = 0;
    // Three switches cut the signal into four stretches, 0..1001, 1001..1201, 1201..5003 and
    // 5003..20000, hence one pass more than there are switches. Mixing comes before setBypassed,
    // so a switch first acts on the frame it names.
    for (std::size_t s = 0; s <= switches.size(); ++s) {
        const std::size_t until = s < switches.size() ? switches[s].frame : input.frames();
        const float* dry[2] = {input.left.data() + done, input.right.data() + done};
        float* wet[2] = {expected.left.data() + done, expected.right.data() + done};
        // dry and wet start at the same frame, and wet points into expected, which is read as the
        // filtered signal and overwritten with the mix.
        fade.mix(dry, wet, 2, static_cast<std::uint32_t>(until - done));
        if (s < switches.size()) {
            fade.setBypassed(switches[s].units == 1);
        }
        done = until;
    }
    const std::size_t still = switches[2].frame + fade.fadeFrames();
    // The last fade must end before the subnormal tail starts at 12000, so that the comparison
    // below covers the whole tail with the bypass held.
    ASSERT_LT(still, 12000u);
    for (std::size_t block : {std::size_t{64}, std::size_t{333}, std::size_t{4096}}) {
        ClapInstance clap;
        const StereoSignal out =
            renderClap(clap, input, 48000.0, block, kSettings[0].units, switches);
        EXPECT_TRUE(envtest::sameBits(out, expected))
            << "blocks of " << block << ": first difference at " << firstDifference(out, expected);
        // memcmp and not ==, because float equality treats -0 and +0 as equal and would miss a
        // lost sign. The left channel is enough here, as sameBits has already compared both
        // channels with the expected mix.
        EXPECT_EQ(std::memcmp(out.left.data() + still, input.left.data() + still,
                              (input.frames() - still) * sizeof(float)),
                  0);
        EXPECT_EQ(clap.value(kParameterCount), 1.0);
        // Saved and loaded, the bypass holds from the first frame.
        ClapInstance other;
        // Only the state passes between the two instances, so the bypass has to be part of what is
        // saved.
        ASSERT_TRUE(other.load(clap.save()));
        EXPECT_EQ(other.value(kParameterCount), 1.0);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Whatever the host had set in the floating-point units is what it finds after each process(),
// with the bypass off, fading and held.
TEST(ClapFloatingPoint, ProcessGivesTheHostItsFloatingPointSettingsBack) {
    const envtest::FpControl caller = envtest::readFpControl();
    envtest::FpControl host;  // as the VST build's test: double precision, rounding down
    // Replaces only the precision and rounding fields of the x87 control word; the exception masks
    // stay as the caller had them.
    host.x87 = static_cast<std::uint16_t>((caller.x87 & ~0x0F00) | 0x0A00);
    // Flush-to-zero and denormals-are-zero are both off in this value, so a process() that turns
    // them on for speed has to turn them off again to pass.
    host.mxcsr = 0x3F80;
    ClapInstance clap;
    ASSERT_TRUE(clap.activate(48000.0, 2000));
    StereoSignal signal = envtest::musicLike(2000);
    float* buffers[2] = {signal.left.data(), signal.right.data()};
    // The event at frame 100 changes nothing in the first block, switches the bypass on in the
    // second, and repeats the value in the third.
    for (double bypass : {0.0, 1.0, 1.0}) {
        EventList events;
        events.addValue(100, kParameterCount, bypass);
        envtest::writeFpControl(host);
        clap.process(buffers, buffers, 2000, events);
        const envtest::FpControl after = envtest::readFpControl();
        // Put back before the checks, so that GoogleTest and the rest of the program do not run
        // with the unusual settings.
        envtest::writeFpControl(caller);
        EXPECT_EQ(after.x87, host.x87) << bypass;
        EXPECT_EQ(after.mxcsr, host.mxcsr) << bypass;
    }
}
#endif

// ---- the host's extensions

// A host that offers thread-check and params: it says whether the calling thread is its main
// thread, and counts the rescans it is asked for.
struct CheckingHost {
    // A flag and not a real thread check: the test plays both threads from a single one by
    // flipping it.
    static inline bool mainThread = true;
    static inline int rescans = 0;
    static const clapabi::Host* host() {
        static const clapabi::HostThreadCheck threads = {
            [](const clapabi::Host*) { return mainThread; },
            [](const clapabi::Host*) { return !mainThread; }};
        static const clapabi::HostParams params = {
            [](const clapabi::Host*, std::uint32_t flags) {
                // Any request other than a plain rescan of the values adds 100, so the expected
                // total of 1 checks the flags as well as the number of requests.
                rescans += flags == clapabi::kParamRescanValues ? 1 : 100;
            },
            [](const clapabi::Host*, clapabi::Id, std::uint32_t) {}, [](const clapabi::Host*) {}};
        static clapabi::Host record = [] {
            clapabi::Host h = *envtest::testHost();
            // The lambda must capture nothing in order to become a plain function pointer. It can
            // still reach threads and params, because they are static.
            h.get_extension = [](const clapabi::Host*, const char* id) -> const void* {
                if (std::strcmp(id, clapabi::kExtThreadCheck) == 0) {
                    return &threads;
                }
                return std::strcmp(id, clapabi::kExtParams) == 0 ? &params : nullptr;
            };
            return h;
        }();
        return &record;
    }
};

TEST(ClapHostExtensions, MainThreadCallsElsewhereAreTurnedAwayAndALoadAsksForARescan) {
    ClapInstance clap(true, CheckingHost::host());
    const std::vector<unsigned char> state = clap.save();
    // Starts the count afresh, so that only the load below is measured.
    CheckingHost::rescans = 0;
    ASSERT_TRUE(clap.load(state));
    EXPECT_EQ(CheckingHost::rescans, 1);
    CheckingHost::mainThread = false;
    envtest::MemoryStream stream;
    char text[16];
    // These calls would all succeed on the main thread in this state, so the thread check alone
    // can explain the refusals.
    EXPECT_FALSE(clap.save(stream));
    EXPECT_FALSE(clap.load(state));
    EXPECT_FALSE(clap.activate(48000.0));
    EXPECT_FALSE(clap.params().value_to_text(clap.plugin(), kCutoff, 100, text, sizeof text));
    // The flag is static and outlives this test, so it has to be put back.
    CheckingHost::mainThread = true;
    // Still 1: the refused load did not ask the host for a rescan.
    EXPECT_EQ(CheckingHost::rescans, 1);
    // The refused activation left nothing behind that would block a proper one.
    EXPECT_TRUE(clap.activate(48000.0));
    clap.deactivate();
}

// ---- calls in a wrong order, and malformed calls, without harm

TEST(ClapOrder, CallsInAWrongOrderAreTurnedAway) {
    float left[16] = {}, right[16] = {};
    float* buffers[2] = {left, right};
    EventList none;
    {
        // Before init: nothing but destroy does anything.
        ClapInstance raw(false);
        double value = 0;
        EXPECT_FALSE(raw.activate(48000.0));
        EXPECT_FALSE(raw.startProcessing());
        EXPECT_EQ(raw.process(buffers, buffers, 16, none), clapabi::kProcessError);
        EXPECT_FALSE(raw.params().get_value(raw.plugin(), 0, &value));
        char text[16];
        EXPECT_FALSE(raw.params().value_to_text(raw.plugin(), 0, 1, text, sizeof text));
        // These three return nothing, so the test is only that they come back without a crash.
        raw.reset();
        raw.deactivate();
        raw.flush(none);
        envtest::MemoryStream stream;
        EXPECT_FALSE(raw.save(stream));
        EXPECT_FALSE(raw.load(stream));
    }
    ClapInstance clap;
    EXPECT_TRUE(clap.plugin()->init(clap.plugin()));  // a second init changes nothing
    EXPECT_EQ(clap.process(buffers, buffers, 16, none), clapabi::kProcessError);
    // Processing cannot start before activation, and the process call above fails for the same
    // reason.
    EXPECT_FALSE(clap.startProcessing());
    clap.deactivate();
    // 1e300 is finite as a double but beyond the range of float, so a check for infinity made only
    // before a conversion to float would let it through.
    for (double rate :
         {0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        EXPECT_FALSE(clap.activate(rate)) << rate;
    }
    ASSERT_TRUE(clap.activate(48000.0, 16));
    // A second activation without a deactivate in between is refused, and the process call after
    // it shows that the first one still holds.
    EXPECT_FALSE(clap.activate(48000.0, 16));
    EXPECT_EQ(clap.process(buffers, buffers, 16, none), clapabi::kProcessContinue);
    EXPECT_EQ(clap.plugin()->process(clap.plugin(), nullptr), clapabi::kProcessError);
    // No buffers, one channel, a null channel: an error, with the events still applied.
    EventList change;
    change.addValue(3, kCutoff, 100);
    clapabi::Process call = {0, 16, nullptr, nullptr, nullptr, 0, 0, change.list(), nullptr};
    EXPECT_EQ(clap.plugin()->process(clap.plugin(), &call), clapabi::kProcessError);
    // The call failed for want of buffers, yet its event counts. A host that sends a parameter
    // change with an unusable block does not lose it.
    EXPECT_EQ(clap.value(kCutoff), 100.0);
    float* mono[1] = {left};
    clapabi::AudioBuffer one = {mono, nullptr, 1, 0, 0};
    // One buffer description serves as input and output here, and the event list is null, which
    // the plug-in has to bear as well.
    call = {0, 16, nullptr, &one, &one, 1, 1, nullptr, nullptr};
    EXPECT_EQ(clap.plugin()->process(clap.plugin(), &call), clapabi::kProcessError);
    // The buffer announces two channels but the second pointer is null, so checking the channel
    // count alone is not enough.
    float* missing[2] = {left, nullptr};
    clapabi::AudioBuffer holed = {missing, nullptr, 2, 0, 0};
    call = {0, 16, nullptr, &holed, &holed, 1, 1, nullptr, nullptr};
    EXPECT_EQ(clap.plugin()->process(clap.plugin(), &call), clapabi::kProcessError);
    clap.deactivate();
    // Deactivating twice, and stopping a plug-in that is no longer active, must both pass without
    // effect.
    clap.deactivate();
    clap.stopProcessing();
}

TEST_F(ClapAgainstVst, MalformedAndLateEventsDoNoHarm) {
    // Events for no parameter, of other types or spaces, too short, not a number, out of order
    // and past the block: only the well-formed changes apply, each no earlier than the one before
    // and no later than the block's end.
    ClapInstance clap;
    ASSERT_TRUE(clap.activate(48000.0, 64));
    float left[64] = {}, right[64] = {};
    float* buffers[2] = {left, right};
    EventList events;
    events.addValue(10, kParameterCount, 1);
    events.addValue(10, 0xFFFFFFFFu, 1);
    clapabi::EventParamValue foreign{};
    // Right type, id and size but another event space, in which the same type number may mean
    // something else. The two events after it are copies with one other thing wrong each.
    foreign.header = {sizeof foreign, 5, 1, clapabi::kEventParamValue, 0};
    foreign.param_id = kCutoff;
    foreign.value = 10;
    events.add(foreign);
    clapabi::EventParamValue other = foreign;
    other.header.space_id = clapabi::kCoreEventSpace;
    other.header.type = 6;
    events.add(other);
    clapabi::EventParamValue shortOne = foreign;
    shortOne.header.space_id = clapabi::kCoreEventSpace;
    // The header claims to be the whole event, so the id and value behind it must not be read,
    // even though the memory is there.
    shortOne.header.size = sizeof(clapabi::EventHeader);
    events.add(shortOne);
    events.addValue(20, kResonance, std::nan(""));
    // A good value after the NaN for the same parameter, so the 10 read back below also shows that
    // a refused event does not stop the ones behind it.
    events.addValue(40, kResonance, 10);
    events.addValue(30, kSense, 0);       // before the one above: applies at frame 40
    events.addValue(1000, kCutoff, 500);  // past the block: applies after it
    EXPECT_EQ(clap.process(buffers, buffers, 64, events), clapabi::kProcessContinue);
    EXPECT_EQ(clap.value(kCutoff), 500.0);
    EXPECT_EQ(clap.value(kResonance), 10.0);
    EXPECT_EQ(clap.value(kSense), 0.0);
    // No event named the threshold, so it must still have its default.
    EXPECT_EQ(clap.value(kThreshold), -52.5);
}

}  // namespace
