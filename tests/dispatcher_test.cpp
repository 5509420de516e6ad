// Host requests through the record's dispatcher function, as a host sends them.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "tests/support/bank_snapshot.h"
#include "tests/support/loaded_plugin.h"

using envtest::BankSnapshot;
using envtest::LoadedPlugin;
using envtest::snapshotBank;

// Requests through the record's dispatcher.
using Dispatcher = LoadedPlugin;

namespace {

// What a request's pointer argument points to: a pointer slot (effGetChunk and effEditGetRect
// write through one) and bytes behind it, all holding a pattern the effect has no cause to write.
struct PointerTarget {
    void* slot;
    unsigned char bytes[120];

    PointerTarget() : slot(this) { std::memset(bytes, 0xA5, sizeof(bytes)); }
    bool untouched() const {
        return slot == this && std::count(bytes, bytes + sizeof(bytes), 0xA5) ==
                                   static_cast<std::ptrdiff_t>(sizeof(bytes));
    }
};

}  // namespace

// Every request that selects no program, names none and writes no text leaves the bank, the
// record and the host's memory as they were.
TEST_F(Dispatcher, RequestsThatChangeNoStoredState) {
    struct Case {
        std::int32_t code;
        std::int32_t index;
        VstIntPtr value;
        float opt;
        VstIntPtr answer;
    };
    const Case cases[] = {
        {effOpen, 0, 0, 0.0f, 0},
        {effGetVu, 0, 0, 0.0f, 0},
        {effSetSampleRate, 0, 0, 48000.0f, 0},
        {effSetSampleRate, 0, 96000, 22050.0f, 0},
        {effSetBlockSize, 0, 512, 0.0f, 0},
        {effMainsChanged, 0, 0, 0.0f, 0},
        {effMainsChanged, 0, 1, 0.0f, 0},
        {effMainsChanged, 0, -1, 0.0f, 0},
        {effEditGetRect, 0, 0, 0.0f, 0},
        {effEditOpen, 0, 0, 0.0f, 0},
        {effEditClose, 0, 0, 0.0f, 0},
        {effEditDraw, 0, 0, 0.0f, 0},
        {effEditMouse, 3, 4, 0.0f, 0},
        {effEditKey, 65, 0, 0.0f, 0},
        {effEditIdle, 0, 0, 0.0f, 0},
        {effEditTop, 0, 0, 0.0f, 0},
        {effEditSleep, 0, 0, 0.0f, 0},
        {effIdentify, 0, 0, 0.0f, 0x4E764566},
        {effIdentify, 7, -7, 3.5f, 0x4E764566},
        {effGetChunk, 0, 0, 0.0f, 0},
        {effGetChunk, 1, 0, 0.0f, 0},
        {effSetChunk, 0, 120, 0.0f, 0},
        {effSetChunk, 1, 120, 0.0f, 0},
        {effNumOpcodes, 0, 0, 0.0f, 0},
        {1000, 1, 2, 3.0f, 0},
        {-1, 0, 0, 0.0f, 0},
        {INT32_MIN, 0, 0, 0.0f, 0},
    };

    // A bank that differs from the defaults, so that a reset would show.
    instance->dispatch(effSetProgram, 0, 2);
    instance->setParameter(0, 0.9f);
    instance->setParameter(5, 0.05f);
    char name[] = "Kept";
    instance->dispatch(effSetProgramName, 0, 0, name);
    instance->dispatch(effSetProgram, 0, 1);
    instance->setParameter(4, 0.7f);

    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " index " + std::to_string(c.index) +
                     " value " + std::to_string(c.value));
        const BankSnapshot before = snapshotBank(*instance);
        PointerTarget target;
        EXPECT_EQ(instance->dispatch(c.code, c.index, c.value, &target, c.opt), c.answer);
        EXPECT_TRUE(target.untouched());
        EXPECT_EQ(snapshotBank(*instance), before);
    }
}

TEST_F(Dispatcher, SetProgramSelectsOnlyNumbersOfTheBank) {
    struct Step {
        VstIntPtr requested;
        VstIntPtr current;  // what effGetProgram answers afterwards
    };
    const Step steps[] = {
        {3, 3}, {4, 3}, {-1, 3}, {1000, 3}, {INT32_MIN, 3}, {INT32_MAX, 3},
        {0, 0}, {2, 2}, {2, 2},  {5, 2},    {1, 1},
    };
    EXPECT_EQ(instance->dispatch(effGetProgram), 0);
    for (const Step& step : steps) {
        SCOPED_TRACE("effSetProgram " + std::to_string(step.requested));
        EXPECT_EQ(instance->dispatch(effSetProgram, 0, step.requested), 0);
        EXPECT_EQ(instance->dispatch(effGetProgram), step.current);
    }
}
