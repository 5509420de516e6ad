// Third-party plug-ins through our host library: Debian's zam-plugins, built by another toolchain
// from other sources, show that we read the 64-bit record as other hosts and plug-ins lay it out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENVFILTER_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ENVFILTER_LEAK_CHECKED 1
#endif
#if defined(ENVFILTER_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

#include "host/host.h"
#include "host/plugin_instance.h"
#include "host/plugin_library.h"

using envhost::Host;
using envhost::PluginInstance;
using envhost::PluginLibrary;

namespace {

// Debian's zam-plugins are x86-64 Linux libraries: a 32-bit or a Windows test program cannot load
// them.
#if defined(__linux__) && defined(__x86_64__)
constexpr bool kPeersLoadHere = true;
#else
constexpr bool kPeersLoadHere = false;
#endif

const char* const kVstFolder = "/usr/lib/vst";
const char* const kAutoSat = "/usr/lib/vst/ZamAutoSat-vst.so";

// What the peers allocate and never release is theirs, not ours: a leak-checking build looks
// away while they load and run.
struct PeerAllocations {
#if defined(ENVFILTER_LEAK_CHECKED)
    __lsan::ScopedDisabler disabler;
#endif
};

}  // namespace

TEST(ZamPlugins, AutoSatReadsRight) {
    if (!kPeersLoadHere) {
        GTEST_SKIP() << "zam-plugins are x86-64 Linux libraries";
    }
    if (!std::filesystem::exists(kAutoSat)) {
        GTEST_SKIP() << kAutoSat << " is missing (Debian package zam-plugins)";
    }
    [[maybe_unused]] PeerAllocations peers;
    std::string error;
    auto library = PluginLibrary::open(kAutoSat, &error);
    ASSERT_NE(library, nullptr) << error;
    Host host;
    auto instance = PluginInstance::create(*library, host, &error);
    ASSERT_NE(instance, nullptr) << error;
    const AEffect* record = instance->record();
    EXPECT_EQ(record->uniqueID, 1515405652);
    EXPECT_EQ(record->numInputs, 1);
    EXPECT_EQ(record->numOutputs, 1);
    EXPECT_TRUE(record->flags & effFlagsCanReplacing);

    // The function slots sit where we read them: requests and a block of audio go through.
    instance->dispatch(effOpen);
    instance->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    instance->dispatch(effSetBlockSize, 0, 64);
    instance->dispatch(effMainsChanged, 0, 1);
    std::vector<float> in(64, 0.25f);
    std::vector<float> out(64, NAN);
    float* inputs[] = {in.data()};
    float* outputs[] = {out.data()};
    instance->processReplacing(inputs, outputs, 64);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
    instance->dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(instance->close(), 1);
}

// Every plug-in of the package loads, shows a record with plausible counts, and closes.
TEST(ZamPlugins, EveryOneLoadsAndCloses) {
    if (!kPeersLoadHere) {
        GTEST_SKIP() << "zam-plugins are x86-64 Linux libraries";
    }
    std::vector<std::string> paths;
    if (std::filesystem::is_directory(kVstFolder)) {
        for (const auto& entry : std::filesystem::directory_iterator(kVstFolder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Zam", 0) == 0 && entry.path().extension() == ".so") {
                paths.push_back(entry.path().string());
            }
        }
    }
    if (paths.empty()) {
        GTEST_SKIP() << "no zam-plugins in " << kVstFolder;
    }
    std::sort(paths.begin(), paths.end());
    [[maybe_unused]] PeerAllocations peers;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string error;
        auto library = PluginLibrary::open(path, &error);
        ASSERT_NE(library, nullptr) << error;
        Host host;
        auto instance = PluginInstance::create(*library, host, &error);
        ASSERT_NE(instance, nullptr) << error;
        const AEffect* record = instance->record();
        // Each has audio in and out, side-chains included, and a handful of parameters.
        EXPECT_NE(record->uniqueID, 0);
        EXPECT_GE(record->numInputs, 1);
        EXPECT_LE(record->numInputs, 4);
        EXPECT_GE(record->numOutputs, 1);
        EXPECT_LE(record->numOutputs, 4);
        EXPECT_GE(record->numParams, 0);
        EXPECT_LE(record->numParams, 256);
        EXPECT_EQ(instance->close(), 1);
    }
}
