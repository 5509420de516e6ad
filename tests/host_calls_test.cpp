// The base's requests to the host, on an effect class of the tests' own with the recording host.
// The effect of the plug-in never makes these requests, so no record-driven test can see them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "frame/audioeffect.h"
#include "host/host.h"

namespace {

using envhost::Host;
using envhost::HostRequest;

// Keeps four parameter values, so that automation can be seen to reach the effect.
class AutomatedEffect : public AudioEffect {
public:
    // The 4 given to the base is also the length of values and the bound checked in both
    // accessors, so these change together.
    explicit AutomatedEffect(audioMasterCallback audioMaster) : AudioEffect(audioMaster, 1, 4) {}
    void process(float**, float**, std::int32_t) override {}
    void setParameter(std::int32_t index, float value) override {
        // An index outside 0 to 3 is dropped here and reads back as 0.0 below, so a stray index
        // cannot touch memory past the array.
        if (index >= 0 && index < 4) {
            values[index] = value;
        }
    }
    float getParameter(std::int32_t index) override {
        return index >= 0 && index < 4 ? values[index] : 0.0f;
    }

    float values[4] = {};
};

// An effect wired to its own recording host, as the host library wires loaded instances.
class HostCalls : public ::testing::Test {
protected:
    // Host::callback is static and finds its host through the record's resvd1, so the address must
    // be stored before a test makes a request. Both members are already built when this body runs.
    HostCalls() { effect.getAeffect()->resvd1 = reinterpret_cast<VstIntPtr>(&host); }

    HostRequest onlyRequest() {
        const std::vector<HostRequest> requests = host.requests();
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. On an empty list
        // a default request is returned, since front() would be undefined there.
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? HostRequest{} : requests.front();
    }

    // Declared before the effect, so it is built first and destroyed last: the effect's record
    // holds its address.
    Host host;
    AutomatedEffect effect{&Host::callback};
};

TEST(HostCallsWithoutCallback, FallBackAndStillSetTheParameter) {
    AutomatedEffect effect(nullptr);
    // With no callback there is nobody to ask, so each query has a fixed result: version 1, id 0,
    // and every pin connected.
    EXPECT_EQ(effect.getMasterVersion(), 1);
    EXPECT_EQ(effect.getCurrentUniqueId(), 0);
    effect.masterIdle();
    EXPECT_EQ(effect.isInputConnected(0), 1);
    EXPECT_EQ(effect.isOutputConnected(1), 1);
    effect.setParameterAutomated(2, 0.25f);
    EXPECT_EQ(effect.getParameter(2), 0.25f);
}

struct RequestCase {
    const char* call;
    std::function<void(AudioEffect&)> run;
    std::int32_t opcode;
    // These four are the fields that vary between calls. The record and the null ptr are the same
    // for all cases and are checked in the loop.
    std::int32_t index;
    VstIntPtr value;
    float opt;
};

TEST_F(HostCalls, SendTheirRequestWithTheEffectsRecord) {
    // For pins, index is the pin and value tells input (0) from output (1). isOutputConnected(1)
    // sends 1 in both, so the case with pin 0 is what would reveal the two being swapped.
    const RequestCase cases[] = {
        {"setParameterAutomated(2, 0.25)",
         [](AudioEffect& e) { e.setParameterAutomated(2, 0.25f); }, audioMasterAutomate, 2, 0,
         0.25f},
        {"getMasterVersion", [](AudioEffect& e) { e.getMasterVersion(); }, audioMasterVersion, 0, 0,
         0.0f},
        {"getCurrentUniqueId", [](AudioEffect& e) { e.getCurrentUniqueId(); }, audioMasterCurrentId,
         0, 0, 0.0f},
        {"masterIdle", [](AudioEffect& e) { e.masterIdle(); }, audioMasterIdle, 0, 0, 0.0f},
        {"isInputConnected(1)", [](AudioEffect& e) { e.isInputConnected(1); },
         audioMasterPinConnected, 1, 0, 0.0f},
        {"isOutputConnected(1)", [](AudioEffect& e) { e.isOutputConnected(1); },
         audioMasterPinConnected, 1, 1, 0.0f},
        {"isOutputConnected(0)", [](AudioEffect& e) { e.isOutputConnected(0); },
         audioMasterPinConnected, 0, 1, 0.0f},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.call);
        // All cases share one host; without this the second case would find two requests.
        host.clearRequests();
        c.run(effect);
        const HostRequest request = onlyRequest();
        EXPECT_EQ(request.effect, effect.getAeffect());
        EXPECT_EQ(request.opcode, c.opcode);
        EXPECT_EQ(request.index, c.index);
        EXPECT_EQ(request.value, c.value);
        EXPECT_EQ(request.ptr, nullptr);
        EXPECT_EQ(request.opt, c.opt);
    }
}

// The effect holds the new value before the host hears of it.
TEST_F(HostCalls, AutomationReachesTheEffectBeforeTheHost) {
    // A value the effect never holds here: it stays -1 if the host is not called, and would become
    // 0 if the host were called before the parameter was set.
    float seenByHost = -1.0f;
    host.setAnswerer([&](const HostRequest& request) -> VstIntPtr {
        auto* object = static_cast<AudioEffect*>(request.effect->object);
        seenByHost = object->getParameter(request.index);
        return 1;
    });
    effect.setParameterAutomated(2, 0.25f);
    EXPECT_EQ(seenByHost, 0.25f);
    EXPECT_EQ(effect.getParameter(2), 0.25f);
}

TEST_F(HostCalls, VersionOfAnOldHostIsOne) {
    // Only 0 is raised to 1; other answers pass through unchanged.
    const std::pair<VstIntPtr, std::int32_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {2400, 2400}};
    for (const auto& [answer, version] : cases) {
        host.setAnswer(audioMasterVersion, answer);
        EXPECT_EQ(effect.getMasterVersion(), version) << "host answers " << answer;
    }
}

TEST_F(HostCalls, CurrentUniqueIdIsTheHostsAnswer) {
    // The first character lands in the highest byte: Z is 0x5A, B 0x42, N 0x4E and Q 0x51.
    host.setAnswer(audioMasterCurrentId, fourCharCode('Z', 'B', 'N', 'Q'));
    EXPECT_EQ(effect.getCurrentUniqueId(), 0x5A424E51);
}

// 0 means connected; any other answer means not.
TEST_F(HostCalls, PinAnswersReadInverted) {
    // -1 and 2 show that the comparison is with 0, not with 1 or by sign.
    const std::pair<VstIntPtr, Bool16> cases[] = {{0, 1}, {1, 0}, {-1, 0}, {2, 0}};
    for (const auto& [answer, connected] : cases) {
        host.setAnswer(audioMasterPinConnected, answer);
        EXPECT_EQ(effect.isInputConnected(0), connected) << "host answers " << answer;
        EXPECT_EQ(effect.isOutputConnected(0), connected) << "host answers " << answer;
    }
}

// Every answer is the host's 32-bit integer; on 64-bit builds the bits above it are not read.
TEST_F(HostCalls, AnswersAreReadAsThirtyTwoBits) {
    if (sizeof(VstIntPtr) == sizeof(std::int32_t)) {
        GTEST_SKIP() << "the answer has no bits above 32 here";
    }
    // 2^32 has 32 zero low bits, so it must read as 0: pins count as connected and the version
    // becomes 1. Read at full width it would be nonzero and the pins would come out as 0.
    const VstIntPtr above = static_cast<VstIntPtr>(std::int64_t{1} << 32);
    host.setAnswer(audioMasterPinConnected, above);
    EXPECT_EQ(effect.isInputConnected(0), 1);
    EXPECT_EQ(effect.isOutputConnected(0), 1);
    host.setAnswer(audioMasterVersion, above);
    EXPECT_EQ(effect.getMasterVersion(), 1);
    // 2^32 + 7 keeps only the 7.
    host.setAnswer(audioMasterCurrentId, above + 7);
    EXPECT_EQ(effect.getCurrentUniqueId(), 7);
}

}  // namespace
