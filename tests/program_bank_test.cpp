// The effect's four programs, their stored values and their names, read and written through
// the record as a host does.
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/support/bank_snapshot.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/parameter_expectations.h"

using envtest::BankSnapshot;
using envtest::bitsOf;
using envtest::LoadedPlugin;
using envtest::snapshotBank;

// The four programs and their values, as a host reads and writes them.
using ProgramBank = LoadedPlugin;

namespace {

// Indexed by parameter. The tests compare with exact float equality, so a default has to be the
// very same float, not merely a near one.
constexpr std::array<float, kParameterCount> kDefaults = envtest::expectedDefaults();

}  // namespace

TEST_F(ProgramBank, EveryProgramStartsWithTheDefaults) {
    const BankSnapshot bank = snapshotBank(*instance);
    EXPECT_EQ(bank.current, 0);
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(bank.names[p], "Init.");
        for (int i = 0; i < record()->numParams; ++i) {
            EXPECT_EQ(bank.value(p, i), kDefaults[i]) << "index " << i;
        }
    }
}

TEST_F(ProgramBank, IndicesOutsideTheParametersReadZeroAndWriteNothing) {
    const BankSnapshot before = snapshotBank(*instance);
    const std::int32_t count = record()->numParams;
    // `count` is the first index past the last parameter; the two INT32 extremes would expose a
    // check that looks at one end only or overflows while computing an offset.
    for (std::int32_t index : {count, count + 1, -1, 1000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(instance->getParameter(index), 0.0f);
        instance->setParameter(index, 0.5f);
        EXPECT_EQ(instance->getParameter(index), 0.0f);
        // Comparing the whole bank catches a write that landed in another field or another
        // program, which reading back the same index would not show.
        EXPECT_EQ(snapshotBank(*instance), before);
    }
}

// Each index has its own field in the current program alone; Raise time and Decay time, whose
// fields stand the other way round in a program, are told apart by their defaults (0.25, 0.4).
TEST_F(ProgramBank, AWriteChangesOneValueOfTheCurrentProgram) {
    for (int program = 0; program < 4; ++program) {
        for (int index = 0; index < record()->numParams; ++index) {
            SCOPED_TRACE("program " + std::to_string(program) + " index " + std::to_string(index));
            instance->dispatch(effSetProgram, 0, program);
            BankSnapshot expected = snapshotBank(*instance);
            // The expected bank is the one just read with a single value replaced, so any second
            // change, in this program or another, makes the comparison below fail.
            expected.setValue(program, index, 0.9f);
            instance->setParameter(index, 0.9f);
            EXPECT_EQ(instance->getParameter(index), 0.9f);
            EXPECT_EQ(snapshotBank(*instance), expected);
            // This puts the default back into the program that is still selected. Left at 0.9, the
            // field would hide a later write of 0.9 that went to it by mistake, and the Decay time
            // check after the loops needs its default.
            instance->setParameter(index, kDefaults[index]);
        }
    }
    instance->dispatch(effSetProgram, 0, 0);
    instance->setParameter(kRaiseTime, 0.9f);
    EXPECT_EQ(instance->getParameter(kRaiseTime), 0.9f);
    // Had the write gone to Decay time's field, this would read 0.9 instead of 0.4.
    EXPECT_EQ(instance->getParameter(kDecayTime), kDefaults[kDecayTime]);
}

TEST_F(ProgramBank, ValuesAreStoredExactlyAsGiven) {
    // Values below 0 and above 1 show that nothing is clamped; the subnormal would come back as 0
    // if it were flushed on the way.
    const float values[] = {
        1.5f,
        -0.25f,
        0.0f,
        -0.0f,
        1.0f,
        1e-40f /* subnormal */,
        3.0e38f,
        std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(),
    };
    for (int index = 0; index < record()->numParams; ++index) {
        for (float value : values) {
            SCOPED_TRACE("index " + std::to_string(index) + " value " + std::to_string(value));
            instance->setParameter(index, value);
            // Bits are compared because float equality takes -0.0 for 0.0 and calls a NaN unequal
            // even to itself.
            EXPECT_EQ(bitsOf(instance->getParameter(index)), bitsOf(value));
        }
    }
}

TEST_F(ProgramBank, ValuesStayWithTheirProgram) {
    instance->setParameter(0, 0.9f);
    instance->dispatch(effSetProgram, 0, 1);
    // Program 1 still has its default, 0.4, although program 0 now holds 0.9 at the same index.
    EXPECT_EQ(instance->getParameter(0), 0.4f);
    instance->setParameter(0, 0.2f);
    instance->dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(instance->getParameter(0), 0.9f);
    instance->dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(instance->getParameter(0), 0.2f);
    // Selecting the current program again keeps its values.
    instance->dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(instance->getParameter(0), 0.2f);
}

TEST_F(ProgramBank, ProgramNamesKeepUpToThirtyOneCharacters) {
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    struct Case {
        std::string given;
        std::string kept;
    };
    // The lengths 31, 32 and 40 stand at and beyond the limit: 31 characters and the closing 0
    // fill 32 bytes. All cases rename the same program in turn, so the empty name also has to
    // replace "Bass".
    const Case cases[] = {
        {"Bass", "Bass"},
        {"", ""},
        {forty.substr(0, 31), forty.substr(0, 31)},
        {forty.substr(0, 32), forty.substr(0, 31)},
        {forty, forty.substr(0, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.given + "\"");
        instance->dispatch(effSetProgram, 0, 2);
        // The dispatcher takes a pointer to writable chars, so each case passes a copy; for the
        // empty name `&given[0]` points at the string's closing 0.
        std::string given = c.given;
        EXPECT_EQ(instance->dispatch(effSetProgramName, 0, 0, &given[0]), 0);
        EXPECT_EQ(instance->programName(), c.kept);

        const BankSnapshot bank = snapshotBank(*instance);
        EXPECT_EQ(bank.names[2], c.kept) << "kept across program changes";
        EXPECT_EQ(bank.names[0], "Init.");
        EXPECT_EQ(bank.names[1], "Init.");
        EXPECT_EQ(bank.names[3], "Init.");
    }
}

// A host's name buffer need only hold 32 bytes: nothing past them is written.
TEST_F(ProgramBank, ReadingANameWritesAtMostThirtyTwoBytes) {
    std::string longest(40, 'n');
    instance->dispatch(effSetProgramName, 0, 0, &longest[0]);
    char text[64];
    // The filler makes a write visible: the name takes bytes 0 to 30, its closing 0 byte 31, and
    // bytes 32 to 63 must still be '#'.
    std::memset(text, '#', sizeof(text));
    EXPECT_EQ(instance->dispatch(effGetProgramName, 0, 0, text), 0);
    EXPECT_EQ(std::string(text), std::string(31, 'n'));
    EXPECT_EQ(std::string(text + 32, sizeof(text) - 32), std::string(32, '#'));
}

TEST_F(ProgramBank, ASampleRateChangeKeepsTheProgramsAndTheirValues) {
    instance->dispatch(effSetProgram, 0, 1);
    instance->setParameter(1, 0.8f);
    instance->setParameter(4, 0.6f);
    char name[] = "Rate";
    instance->dispatch(effSetProgramName, 0, 0, name);
    // Taken after the edits, with program 1 selected, so a rate change that restored defaults,
    // names or program 0 would differ from it.
    const BankSnapshot before = snapshotBank(*instance);
    for (float rate : {48000.0f, 22050.0f, 192000.0f, 44100.0f}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(instance->dispatch(effSetSampleRate, 0, 0, nullptr, rate), 0);
        EXPECT_EQ(snapshotBank(*instance), before);
    }
}
