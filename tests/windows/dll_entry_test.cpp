// The plug-in DLL's entry notification: loading, unloading and every thread's start and end
// answer success, and the library creates nothing there.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <thread>

#include "host/plugin_instance.h"
#include "tests/support/test_paths.h"

namespace {

int threadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

// The loader fails LoadLibrary when the entry answers the load notification with failure.
TEST(DllEntry, LoadsAndUnloadsRepeatedlyStartingNoThread) {
    const std::string path = envtest::pluginPath();
    const int threadsBefore = threadsOfThisProcess();
    ASSERT_GT(threadsBefore, 0);
    for (int round = 0; round < 3; ++round) {
        HMODULE module = LoadLibraryA(path.c_str());
        ASSERT_NE(module, nullptr) << path << ": error " << GetLastError();
        EXPECT_NE(GetProcAddress(module, "main"), nullptr);
        EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
        EXPECT_TRUE(FreeLibrary(module));
    }
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "still loaded after the last unload";
}

// Threads that start and end while the library is loaded reach its entry; instances made before
// and after keep working.
TEST(DllEntry, ThreadsStartingAndEndingLeaveInstancesWorking) {
    std::string error;
    auto library = envhost::PluginLibrary::open(envtest::pluginPath(), &error);
    ASSERT_NE(library, nullptr) << error;
    envhost::Host host;
    auto before = envhost::PluginInstance::create(*library, host, &error);
    ASSERT_NE(before, nullptr) << error;

    std::unique_ptr<envhost::PluginInstance> onThread;
    std::thread worker([&] { onThread = envhost::PluginInstance::create(*library, host); });
    worker.join();
    ASSERT_NE(onThread, nullptr);
    auto after = envhost::PluginInstance::create(*library, host, &error);
    ASSERT_NE(after, nullptr) << error;

    for (auto* instance : {before.get(), onThread.get(), after.get()}) {
        instance->setParameter(1, 0.25f);
        EXPECT_EQ(instance->getParameter(1), 0.25f);
    }
}

}  // namespace
