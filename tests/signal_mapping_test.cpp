// The derived values and the cutoff table, read from the effect object itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tests/support/envelopefilter_inspector.h"
#include "tests/support/parameter_expectations.h"

namespace {

using Inspector = EnvelopeFilterInspector;

// The derived values, in a form that compares as a whole.
struct Derived {
    // The field order matters: derived() fills the struct by position, and
    // EachParameterChangesOnlyWhatItDerives refers to the fields by the same positions, 0 to 5
    // here and 6 for the table.
    float baseCutoff, senseSlope, thresholdLevel, feedbackGain, raiseCoeff, decayCoeff;
    std::array<float, EnvelopeFilter::kTableSize> table;
};

Derived derived(const Inspector& in) {
    return {in.baseCutoff(), in.senseSlope(), in.thresholdLevel(), in.feedbackGain(),
            in.raiseCoeff(), in.decayCoeff(), in.table()};
}

// A byte comparison is valid because the struct holds nothing but floats, so there is no padding
// with stray contents. It is stricter than ==: 0 and -0 count as different.
bool sameBits(const Derived& a, const Derived& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The default base cutoff is 0.4 × 24000 / 44100 = 0.21768709. Entry 0 is 1.16 times that, and
// each step above the threshold level multiplies by 1 + senseSlope = 1.25.
TEST(ParameterMapping, DefaultProgramGivesTheWorkedValues) {
    Inspector in;
    EXPECT_FLOAT_EQ(in.baseCutoff(), 0.21768709f);
    EXPECT_FLOAT_EQ(in.thresholdLevel(), 0.0023713738f);
    EXPECT_FLOAT_EQ(in.feedbackGain(), 1.95f);
    EXPECT_EQ(in.senseSlope(), 0.25f);
    EXPECT_FLOAT_EQ(in.raiseCoeff(), 0.00035709821f);
    EXPECT_FLOAT_EQ(in.decayCoeff(), 0.00010797969f);

    // The level 0.00237 lies below 1/256 = 0.0039, so growth begins at entry 1: 0.25251701 × 1.25
    // = 0.31564626.
    const float firstEntries[] = {0.25251701f, 0.31564626f, 0.39455783f, 0.49319729f,
                                  0.61649662f, 0.77062076f, 0.96327597f};
    for (int i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(in.tableEntry(i), firstEntries[i]) << "entry " << i;
    }
    // Before the scale, step 7 would reach 0.21768709 × 1.25^7 = 1.038. The cap makes that 1.0, so
    // the entries from here on are exactly 1.16.
    for (int i = 7; i < EnvelopeFilter::kTableSize; ++i) {
        ASSERT_EQ(in.tableEntry(i), 1.16f) << "entry " << i;
    }
}

TEST(ParameterMapping, BaseCutoffFollowsCutoffAndRateWithinItsLimits) {
    struct Case {
        float cutoff, rate, base;
        bool exact;
    };
    const Case cases[] = {
        {0.0f, 44100.0f, 0.001f, true},  // 0 would silence the filter: the smallest cutoff instead
        {1.0f, 44100.0f, 0.54421771f, false}, {1.0f, 24000.0f, 1.0f, true},
        {0.91876f, 22050.0f, 1.0f, true},     {0.91f, 22050.0f, 0.99047619f, false},
        {2.0f, 44100.0f, 1.0f, true},  // stored values are not clamped, the coefficient is
    };
    for (const Case& c : cases) {
        Inspector in;
        in.effect().setSampleRate(c.rate);
        in.effect().setParameter(0, c.cutoff);
        if (c.exact) {
            EXPECT_EQ(in.baseCutoff(), c.base) << c.cutoff << " at " << c.rate;
        } else {
            EXPECT_FLOAT_EQ(in.baseCutoff(), c.base) << c.cutoff << " at " << c.rate;
        }
        // Entry 0 never grows, so it shows the scaled base cutoff directly. The product is taken
        // in double and rounded once to float, and is compared exactly even where the base itself
        // is given tolerance.
        EXPECT_EQ(in.tableEntry(0), static_cast<float>(1.16f * static_cast<double>(c.base)));
    }
}

// Index of the first entry that differs from entry 0 (256 for a flat table).
int growthStart(const Inspector& in) {
    // The comparison is exact, so the search relies on steps at or below the level leaving the
    // value untouched. It also stops at an entry that shrinks, not only at one that grows.
    int i = 1;
    while (i < EnvelopeFilter::kTableSize && in.tableEntry(i) == in.tableEntry(0)) {
        ++i;
    }
    return i;
}

// The level is 10^(3 × threshold − 3), from 0.001 to 1, and entry i changes only if i/256 is above
// it. For threshold 0.5 the level is 0.0316, and the first step above it is 9/256 = 0.0352.
TEST(ParameterMapping, ThresholdSetsTheLevelWhereTheTableStartsToGrow) {
    struct Case {
        float threshold, level;
        int firstGrowing;
    };
    const Case cases[] = {
        {0.0f, 0.001f, 1},
        {0.5f, 0.031622775f, 9},             // 8/256 = 0.03125 is not above the level
        {0.5986266732215881f, 0.0625f, 17},  // the level is exactly 16/256: equal does not grow
        {1.0f, 1.0f, 256},                   // no step is above full scale: flat
    };
    for (const Case& c : cases) {
        Inspector in;
        in.effect().setParameter(0, 0.1f);  // low enough to leave room for growth
        in.effect().setParameter(3, c.threshold);
        EXPECT_FLOAT_EQ(in.thresholdLevel(), c.level) << c.threshold;
        EXPECT_EQ(growthStart(in), c.firstGrowing) << c.threshold;
    }
}

TEST(ParameterMapping, SenseSetsTheGrowthPerStep) {
    Inspector in;
    // A low cutoff keeps the first steps clear of the cap, and threshold 0 puts the level at
    // 0.001, so growth can begin at entry 1.
    in.effect().setParameter(0, 0.1f);
    in.effect().setParameter(3, 0.0f);

    // The slope is sense − 0.5, so the middle setting multiplies by exactly 1 and the table stays
    // flat although the steps are above the level.
    in.effect().setParameter(2, 0.5f);
    EXPECT_EQ(growthStart(in), 256);

    in.effect().setParameter(2, 1.0f);
    EXPECT_EQ(in.senseSlope(), 0.5f);
    // The ratio is taken between early entries because the cap soon hides it: 0.0544 × 1.5^7 is
    // 0.93, but the eighth step would pass 1.
    EXPECT_FLOAT_EQ(in.tableEntry(2) / in.tableEntry(1), 1.5f);
    for (int i = 1; i < EnvelopeFilter::kTableSize; ++i) {
        ASSERT_LE(in.tableEntry(i), 1.16f);  // capped at 1.0 before the scale
    }
    EXPECT_EQ(in.tableEntry(255), 1.16f);
}

TEST(ParameterMapping, SenseZeroHalvesEveryStepWithoutALowerBound) {
    Inspector in;
    in.effect().setSampleRate(24000.0f);
    in.effect().setParameter(0, 1.0f);  // the largest base cutoff, 1.0: the slowest to reach 0
    in.effect().setParameter(3, 0.0f);
    in.effect().setParameter(2, 0.0f);
    EXPECT_EQ(in.senseSlope(), -0.5f);
    EXPECT_EQ(in.tableEntry(1), 0.58f);
    // Entry 150 is 1.16 × 2^-150, which rounds up to 2^-149, the smallest subnormal float. Entry
    // 151 is below half of that and rounds to 0. The running value must be wider than float:
    // 2^-150 as a float would already have rounded to 0.
    EXPECT_GT(in.tableEntry(150), 0.0f);
    for (int i = 151; i < EnvelopeFilter::kTableSize; ++i) {
        ASSERT_EQ(in.tableEntry(i), 0.0f) << "entry " << i;
    }
}

// Each coefficient is 1 / (time in seconds × sample rate), so at 44100 Hz 1 ms gives 1 / 44.1 =
// 0.0226757. A longer time gives a smaller coefficient and slower smoothing.
TEST(ParameterMapping, RaiseAndDecayTimesAtTheirEnds) {
    struct Case {
        int index;
        float value, coeff;
    };
    const Case cases[] = {
        {4, 0.0f, 0.022675736f},     // 1 ms
        {4, 1.0f, 0.000090341578f},  // 251 ms
        {5, 0.0f, 0.0022675735f},    // 10 ms
        {5, 1.0f, 0.000044462227f},  // 510 ms
    };
    for (const Case& c : cases) {
        Inspector in;
        in.effect().setParameter(c.index, c.value);
        EXPECT_FLOAT_EQ(c.index == 4 ? in.raiseCoeff() : in.decayCoeff(), c.coeff)
            << c.index << " " << c.value;
    }
}

// Each parameter writes its own derived value (so each has at least one), and the table only for
// Cutoff, Sense and Threshold; an index outside the parameters changes nothing at all.
TEST(ParameterMapping, EachParameterChangesOnlyWhatItDerives) {
    struct Case {
        int index;
        std::vector<int> changed;  // fields of Derived by position; 6 is the table
    };
    // Listed by parameter index, and the field positions do not follow the same order: parameter 1
    // writes feedbackGain (3), parameter 2 senseSlope (1) and parameter 3 thresholdLevel (2).
    const auto changes =
        envtest::perParameter<std::vector<int>>({{0, 6}, {3}, {1, 6}, {2, 6}, {4}, {5}});
    std::vector<Case> cases;
    for (int index = 0; index < kParameterCount; ++index) {
        cases.push_back({index, changes[static_cast<std::size_t>(index)]});
        EXPECT_FALSE(cases.back().changed.empty())
            << "parameter " << index << " derives nothing: Derived needs a field for it";
    }
    // The nearest invalid index on either side, one past the last parameter and one before the
    // first.
    cases.push_back({kParameterCount, {}});
    cases.push_back({-1, {}});
    for (const Case& c : cases) {
        Inspector in;
        const Derived before = derived(in);
        // The new value has to differ from the default of each parameter, otherwise a correct
        // derivation would look like no change.
        in.effect().setParameter(c.index, 0.9f);
        const Derived after = derived(in);

        // The order must match the positions used in the changed lists.
        const bool differs[] = {
            before.baseCutoff != after.baseCutoff,
            before.senseSlope != after.senseSlope,
            before.thresholdLevel != after.thresholdLevel,
            before.feedbackGain != after.feedbackGain,
            before.raiseCoeff != after.raiseCoeff,
            before.decayCoeff != after.decayCoeff,
            before.table != after.table,
        };
        for (int field = 0; field < 7; ++field) {
            const bool expected =
                std::find(c.changed.begin(), c.changed.end(), field) != c.changed.end();
            EXPECT_EQ(differs[field], expected) << "index " << c.index << ", field " << field;
        }
    }
}

TEST(ParameterMapping, ProgramSelectionDerivesEverythingFromThatProgramAlone) {
    Inspector in;
    EnvelopeFilter& effect = in.effect();
    effect.setProgram(2);
    const auto values = envtest::perParameter<float>({0.7f, 0.2f, 0.3f, 0.6f, 0.05f, 0.95f});
    // The values are stored in the selected program, so they must still be there when program 2 is
    // selected again after program 1.
    for (int i = 0; i < kParameterCount; ++i) {
        effect.setParameter(i, values[static_cast<std::size_t>(i)]);
    }
    const Derived program2 = derived(in);

    // Through another program and back: the same fields and the same table, bit for bit.
    effect.setProgram(1);
    EXPECT_FALSE(sameBits(derived(in), program2));
    effect.setProgram(2);
    EXPECT_TRUE(sameBits(derived(in), program2));
    effect.setProgram(2);
    EXPECT_TRUE(sameBits(derived(in), program2));

    // A fresh object that derives program 2 the same way from the defaults of program 0.
    Inspector fresh;
    // All the parameters are overwritten, so nothing of program 0's own defaults may remain in the
    // result.
    for (int i = 0; i < kParameterCount; ++i) {
        fresh.effect().setParameter(i, values[static_cast<std::size_t>(i)]);
    }
    EXPECT_TRUE(sameBits(derived(fresh), program2));
}

TEST(ParameterMapping, ProgramAndRateChangesClearTheRunningStateParameterChangesDoNot) {
    float in0[64], in1[64], out0[64], out1[64];
    for (int i = 0; i < 64; ++i) {
        in0[i] = (i % 7) * 0.1f - 0.3f;
        in1[i] = (i % 5) * 0.2f - 0.4f;
    }
    float* inputs[] = {in0, in1};
    float* outputs[] = {out0, out1};
    const Inspector::Ladder silent{};

    enum class Change { parameter, sameProgram, otherProgram, sampleRate };
    for (Change change :
         {Change::parameter, Change::sameProgram, Change::otherProgram, Change::sampleRate}) {
        Inspector in;
        in.effect().processReplacing(inputs, outputs, 64);
        // Without a nonzero state here, the checks for clearing below would pass even if nothing
        // had been cleared.
        ASSERT_NE(in.smoothedCutoff(), 0.0f);
        ASSERT_NE(in.ladder(Channel::left), silent);

        switch (change) {
            case Change::parameter: in.effect().setParameter(1, 0.8f); break;
            // Program 0 is already the current one; selecting it again must still clear the state.
            case Change::sameProgram: in.effect().setProgram(0); break;
            case Change::otherProgram: in.effect().setProgram(3); break;
            case Change::sampleRate: in.effect().setSampleRate(48000.0f); break;
        }
        const bool cleared = change != Change::parameter;
        // Each check works in both directions: the state must be zero after a program or rate
        // change, and must not be zero after a parameter change.
        EXPECT_EQ(in.smoothedCutoff() == 0.0f, cleared);
        EXPECT_EQ(in.ladder(Channel::left) == silent, cleared);
        EXPECT_EQ(in.ladder(Channel::right) == silent, cleared);
    }
}

}  // namespace
