// Our host library: the recording callback, its configured answers, and making and closing
// instances of a library it loaded.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <string>

#include "host/host.h"
#include "host/plugin_instance.h"
#include "host/plugin_library.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/loaded_plugin.h"

using envhost::Host;
using envhost::HostRequest;
using envhost::PluginInstance;
using envhost::PluginLibrary;
using envtest::pluginLibrary;

namespace {

// A record as an instance of `host` carries it: the host's address in the first reserved word.
AEffect recordOf(Host& host) {
    // The record is zeroed so that only resvd1 carries anything. It holds a bare address, so the
    // host must outlive every callback made with the record.
    AEffect record;
    std::memset(&record, 0, sizeof(record));
    record.resvd1 = reinterpret_cast<VstIntPtr>(&host);
    return record;
}

}  // namespace

TEST(HostCallback, RecordsEveryRequestWithItsArguments) {
    Host host;
    AEffect record = recordOf(host);
    char data[4];
    // Opcode 42 has no configured answer, so it gets 0 but is still recorded. The arguments all
    // differ, so a swapped pair would show in the checks below.
    EXPECT_EQ(Host::callback(&record, 42, 7, -3, data, 0.5f), 0);
    EXPECT_EQ(Host::callback(&record, audioMasterIdle, 0, 0, nullptr, 0.0f), 0);

    // A copy, which clearRequests() further down leaves intact.
    const std::vector<HostRequest> requests = host.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].effect, &record);
    EXPECT_EQ(requests[0].opcode, 42);
    EXPECT_EQ(requests[0].index, 7);
    EXPECT_EQ(requests[0].value, -3);
    EXPECT_EQ(requests[0].ptr, data);
    EXPECT_EQ(requests[0].opt, 0.5f);
    EXPECT_EQ(requests[1].opcode, audioMasterIdle);

    host.clearRequests();
    EXPECT_TRUE(host.requests().empty());
}

TEST(HostCallback, EachRecordReachesItsOwnHost) {
    Host first;
    Host second;
    AEffect firstRecord = recordOf(first);
    AEffect secondRecord = recordOf(second);
    // Only the second host is given an answer, so 0 against 5 tells which host handled each call.
    second.setAnswer(audioMasterCurrentId, 5);
    EXPECT_EQ(Host::callback(&firstRecord, audioMasterCurrentId, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(Host::callback(&secondRecord, audioMasterCurrentId, 0, 0, nullptr, 0.0f), 5);
    EXPECT_EQ(first.requests().size(), 1u);
    EXPECT_EQ(second.requests().size(), 1u);

    // A request that no host can claim (no record, no instance being made) answers 0.
    EXPECT_EQ(Host::callback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 0);
    // Still 1: the unclaimed request was not added to a host that merely exists.
    EXPECT_EQ(first.requests().size(), 1u);
}

TEST(HostCallback, AnswersAsConfigured) {
    Host host;
    AEffect record = recordOf(host);
    // Each call through this adds one entry to the host's list, which the count at the end relies
    // on.
    auto ask = [&](std::int32_t opcode) {
        return Host::callback(&record, opcode, 0, 0, nullptr, 0.0f);
    };
    EXPECT_EQ(ask(audioMasterVersion), Host::kDefaultVersion);
    EXPECT_EQ(ask(audioMasterPinConnected), 0);

    host.setAnswer(audioMasterPinConnected, 1);
    host.setAnswer(audioMasterVersion, 0);
    EXPECT_EQ(ask(audioMasterPinConnected), 1);
    EXPECT_EQ(ask(audioMasterVersion), 0);
    // Setting an opcode again replaces its earlier answer, and negative answers come back
    // unchanged.
    host.setAnswer(audioMasterPinConnected, -1);
    EXPECT_EQ(ask(audioMasterPinConnected), -1);
    EXPECT_EQ(ask(audioMasterIdle), 0);

    // A function that decides sees every request and takes over from the fixed answers.
    host.setAnswerer([](const HostRequest& request) {
        return request.opcode == audioMasterPinConnected ? request.index * 10 + request.value
                                                         : VstIntPtr{-9};
    });
    // Index 3 and value 1 give 3 * 10 + 1 = 31.
    EXPECT_EQ(Host::callback(&record, audioMasterPinConnected, 3, 1, nullptr, 0.0f), 31);
    // The fixed answer for this opcode was set to 0 above, so -9 shows that the function took
    // over.
    EXPECT_EQ(ask(audioMasterVersion), -9);
    // Six asks before the function was set and two after it.
    EXPECT_EQ(host.requests().size(), 8u);
}

TEST(HostInstances, MainsVersionRequestIsAnsweredByTheHostMakingTheInstance) {
    Host host;
    host.setAnswer(audioMasterVersion, 2);
    std::string error;
    // The library asks for the version while its entry function runs, before a record exists. The
    // request therefore carries a null effect and is matched to the host passed here.
    auto instance = PluginInstance::create(pluginLibrary(), host, &error);
    ASSERT_NE(instance, nullptr) << error;
    // From now on the record itself leads requests to this host.
    EXPECT_EQ(instance->record()->resvd1, reinterpret_cast<VstIntPtr>(&host));

    const std::vector<HostRequest> requests = host.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].effect, nullptr);
    EXPECT_EQ(requests[0].opcode, audioMasterVersion);
}

TEST(HostInstances, AVersionOfZeroMakesNoInstance) {
    Host host;
    host.setAnswer(audioMasterVersion, 0);
    std::string error;
    EXPECT_EQ(PluginInstance::create(pluginLibrary(), host, &error), nullptr);
    // The message is matched by a fragment, so rewording it in the host library means changing
    // this too.
    EXPECT_NE(error.find("gave no effect"), std::string::npos) << error;
    ASSERT_EQ(host.requests().size(), 1u);
    EXPECT_EQ(host.requests()[0].opcode, audioMasterVersion);

    // The same host and library work once the version is nonzero, so a refused attempt leaves
    // nothing behind that blocks the next.
    host.setAnswer(audioMasterVersion, 1);
    EXPECT_NE(PluginInstance::create(pluginLibrary(), host, &error), nullptr);
}

TEST(HostInstances, AnInstanceLeftOpenIsClosedWithItsWrapper) {
    if (!envtest::AllocationWatch::seesAllocations()) {
        GTEST_SKIP() << "this build's runtime keeps operator new to itself";
    }
    Host host;
    auto instance = PluginInstance::create(pluginLibrary(), host);
    ASSERT_NE(instance, nullptr);
    // Taken before the reset, since the record must not be read once the instance is closed.
    // Afterwards the pointer serves only as an address to look up.
    const void* object = instance->record()->object;
    // Starts after creation, so it covers just the closing.
    envtest::AllocationWatch watch;
    instance.reset();
    EXPECT_TRUE(watch.released(object));
}

TEST(HostLibrary, PrefersVSTPluginMainToMain) {
    std::string error;
    auto library = PluginLibrary::open(envtest::besideTestProgram(ENVFILTER_STAND_IN_PATH), &error);
    ASSERT_NE(library, nullptr) << error;
    // The library must export main as well, or finding VSTPluginMain would not show a preference.
    ASSERT_NE(library->symbol("main"), nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(library->entry()), library->symbol("VSTPluginMain"));
    Host host;
    // Locals are destroyed in reverse order, so the instance closes before its host and library
    // go.
    auto instance = PluginInstance::create(*library, host, &error);
    ASSERT_NE(instance, nullptr) << error;
    EXPECT_EQ(instance->record()->uniqueID, 1);
}

TEST(HostLibrary, RefusesARecordWithAWrongMagic) {
    std::string error;
    auto library = PluginLibrary::open(envtest::besideTestProgram(ENVFILTER_STAND_IN_PATH), &error);
    ASSERT_NE(library, nullptr) << error;
    Host host;
    host.setAnswer(audioMasterVersion, 99);
    EXPECT_EQ(PluginInstance::create(*library, host, &error), nullptr);
    EXPECT_NE(error.find("magic"), std::string::npos) << error;
}

TEST(HostLibrary, RefusesWhatIsNoPlugin) {
    std::string error;
    EXPECT_EQ(PluginLibrary::open("/nonexistent/Nothing.so", &error), nullptr);
    EXPECT_FALSE(error.empty());

    // The C library (on Windows the kernel's) is loaded in every process and exports neither
    // entry name.
#if defined(_WIN32)
    char systemLibrary[MAX_PATH] = {};
    // The result is the path's length, and 0 means failure.
    ASSERT_NE(GetModuleFileNameA(GetModuleHandleA("kernel32.dll"), systemLibrary, MAX_PATH), 0u);
#else
    Dl_info info{};
    // dladdr finds the file that holds a given address, here a function of the C library. Unlike
    // dlclose, it returns 0 on failure.
    ASSERT_NE(dladdr(dlsym(RTLD_DEFAULT, "gnu_get_libc_version"), &info), 0);
    const char* systemLibrary = info.dli_fname;
#endif
    // Drops the message of the first refusal, so that the check below reads the second one's.
    error.clear();
    EXPECT_EQ(PluginLibrary::open(systemLibrary, &error), nullptr);
    // This wording separates a library that loaded but has no entry function from one that could
    // not be loaded.
    EXPECT_NE(error.find("neither"), std::string::npos) << error;
}
