// What the plug-in DLL allocates, seen in its import table.
//
// The DLL links its C++ runtime in statically, so its operator new is its own and a test program
// cannot replace it; but every block it gets comes from the C library's malloc family, which it
// imports from msvcrt.dll. The watch below points the DLL's import slots for those functions at
// counting ones, exactly as the loader had pointed them at msvcrt's.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_instance.h"
#include "tests/support/signals.h"
#include "tests/support/test_paths.h"

namespace {

std::atomic<int> allocations{0};
std::atomic<bool> refusing{false};
std::vector<void*> released;  // the test's own thread alone calls into the plug-in

void* __cdecl watchedMalloc(std::size_t size) {
    ++allocations;
    return refusing ? nullptr : std::malloc(size);
}
void* __cdecl watchedCalloc(std::size_t count, std::size_t size) {
    ++allocations;
    return refusing ? nullptr : std::calloc(count, size);
}
void* __cdecl watchedRealloc(void* p, std::size_t size) {
    ++allocations;
    return refusing ? nullptr : std::realloc(p, size);
}
char* __cdecl watchedStrdup(const char* text) {
    ++allocations;
    return refusing ? nullptr : _strdup(text);
}
void __cdecl watchedFree(void* p) {
    if (p != nullptr) {
        released.push_back(p);
    }
    std::free(p);
}

// Points the module's msvcrt.dll import slots of the malloc family at the watched functions for
// its lifetime; counts how many it found.
class ImportWatch {
public:
    explicit ImportWatch(HMODULE module) {
        const struct {
            const char* name;
            void* replacement;
        } watched[] = {
            {"malloc", reinterpret_cast<void*>(&watchedMalloc)},
            {"calloc", reinterpret_cast<void*>(&watchedCalloc)},
            {"realloc", reinterpret_cast<void*>(&watchedRealloc)},
            {"_strdup", reinterpret_cast<void*>(&watchedStrdup)},
            {"free", reinterpret_cast<void*>(&watchedFree)},
        };
        auto* base = reinterpret_cast<BYTE*>(module);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
        for (; library->Name != 0; ++library) {
            if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "msvcrt.dll") != 0) {
                continue;
            }
            auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
            auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
            for (; name->u1.AddressOfData != 0; ++name, ++slot) {
                if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) {
                    continue;
                }
                const auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
                for (const auto& w : watched) {
                    if (std::strcmp(reinterpret_cast<const char*>(byName->Name), w.name) == 0) {
                        slots_.push_back({slot, slot->u1.Function});
                        write(slot, reinterpret_cast<ULONG_PTR>(w.replacement));
                    }
                }
            }
        }
    }
    ~ImportWatch() {
        for (const Slot& s : slots_) {
            write(s.slot, s.original);
        }
    }
    ImportWatch(const ImportWatch&) = delete;
    ImportWatch& operator=(const ImportWatch&) = delete;

    std::size_t slotsWatched() const { return slots_.size(); }

private:
    struct Slot {
        IMAGE_THUNK_DATA* slot;
        ULONG_PTR original;
    };
    static void write(IMAGE_THUNK_DATA* slot, ULONG_PTR value) {
        DWORD protection = 0;
        VirtualProtect(&slot->u1.Function, sizeof value, PAGE_READWRITE, &protection);
        slot->u1.Function = value;
        VirtualProtect(&slot->u1.Function, sizeof value, protection, &protection);
    }
    std::vector<Slot> slots_;
};

class DllAllocations : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library = envhost::PluginLibrary::open(envtest::pluginPath(), &error);
        ASSERT_NE(library, nullptr) << error;
        HMODULE module = nullptr;
        ASSERT_TRUE(GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(library->entry()), &module));
        watch.reset(new ImportWatch(module));
        ASSERT_GE(watch->slotsWatched(), 2u) << "malloc and free, at least";
        allocations = 0;
        refusing = false;
        released.clear();
    }
    void TearDown() override { watch.reset(); }

    std::unique_ptr<envhost::PluginLibrary> library;
    std::unique_ptr<ImportWatch> watch;
    envhost::Host host;
};

// One block for the object, and it holds the record; closing releases it.
TEST_F(DllAllocations, MainMakesOneObjectAndCloseReleasesIt) {
    std::string error;
    auto instance = envhost::PluginInstance::create(*library, host, &error);
    ASSERT_NE(instance, nullptr) << error;
    EXPECT_EQ(allocations.load(), 1);
    void* object = instance->record()->object;
    EXPECT_EQ(instance->close(), 1);
    EXPECT_NE(std::find(released.begin(), released.end(), object), released.end());
}

TEST_F(DllAllocations, AVersionOfZeroOrNoMemoryGivesNullAndKeepsNothing) {
    host.setAnswer(audioMasterVersion, 0);
    EXPECT_EQ(envhost::PluginInstance::create(*library, host), nullptr);
    EXPECT_EQ(allocations.load(), 0);
    ASSERT_EQ(host.requests().size(), 1u);
    EXPECT_EQ(host.requests()[0].opcode, audioMasterVersion);

    host.setAnswer(audioMasterVersion, envhost::Host::kDefaultVersion);
    refusing = true;
    EXPECT_EQ(envhost::PluginInstance::create(*library, host), nullptr);
    EXPECT_GE(allocations.load(), 1);
}

// After construction the plug-in allocates nothing: not in audio calls, not for parameters,
// programs, texts or the sample rate.
TEST_F(DllAllocations, NothingAfterConstruction) {
    std::string error;
    auto instance = envhost::PluginInstance::create(*library, host, &error);
    ASSERT_NE(instance, nullptr) << error;
    allocations = 0;

    envtest::StereoSignal signal = envtest::musicLike(4096);
    envtest::StereoSignal out(4096);
    float* inputs[] = {signal.left.data(), signal.right.data()};
    float* outputs[] = {out.left.data(), out.right.data()};
    for (std::int32_t frames : {4096, 1, 0, 512}) {
        instance->processReplacing(inputs, outputs, frames);
        instance->process(inputs, outputs, frames);
        for (std::int32_t index = 0; index < instance->record()->numParams; ++index) {
            instance->setParameter(index, 0.3f);
            instance->parameterName(index);
            instance->parameterLabel(index);
            instance->parameterDisplay(index);
        }
        instance->dispatch(effSetProgram, 0, 3);
        instance->programName();
        instance->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    }
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
