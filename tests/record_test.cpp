// The built library as a host meets it: its one export, `main`, the record `main` gives, and the
// life of an instance from `main` to effClose.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#if defined(__ELF__)
#include <elf.h>
#endif

#include "tests/support/allocation_watch.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/parameter_expectations.h"

using envtest::AllocationWatch;
using envtest::LoadedPlugin;
using envtest::pluginLibrary;

// An instance's life from `main` to effClose.
using InstanceLife = LoadedPlugin;

namespace {

// A bare host callback, for calls of `main` that must not allocate on the host's side: it keeps
// the requests it gets in a fixed array and answers the version request as told.
struct BareHost {
    static constexpr int kCapacity = 8;
    // The state is static because the callback is a plain function and gets no pointer of the
    // host's own; during the version request even `effect` is null.
    static VstIntPtr versionAnswer;
    static int count;
    static envhost::HostRequest requests[kCapacity];

    static VstIntPtr VSTCALL callback(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                      VstIntPtr value, void* ptr, float opt) {
        // Only the first eight requests are kept, but `count` goes on past them, so a test that
        // expects one call still sees any surplus.
        if (count < kCapacity) {
            requests[count] = envhost::HostRequest{effect, opcode, index, value, ptr, opt};
        }
        ++count;
        return opcode == audioMasterVersion ? versionAnswer : 0;
    }
    // Call this before each use of the entry, since the statics outlive a test. Old entries stay
    // in `requests`; only those below `count` belong to the present run.
    static void reset(VstIntPtr version) {
        versionAnswer = version;
        count = 0;
    }
};
VstIntPtr BareHost::versionAnswer = 0;
int BareHost::count = 0;
envhost::HostRequest BareHost::requests[BareHost::kCapacity];

// The request is made before `main` has returned a record, so it names no effect and its other
// arguments are zero.
void expectVersionRequest(const envhost::HostRequest& request) {
    EXPECT_EQ(request.effect, nullptr);
    EXPECT_EQ(request.opcode, audioMasterVersion);
    EXPECT_EQ(request.index, 0);
    EXPECT_EQ(request.value, 0);
    EXPECT_EQ(request.ptr, nullptr);
    EXPECT_EQ(request.opt, 0.0f);
}

#if defined(__ELF__)
// The names of the symbols a library defines in its dynamic symbol table: what it exports.
template <typename Ehdr, typename Shdr, typename Sym>
std::set<std::string> definedDynamicSymbols(const std::vector<char>& file) {
    std::set<std::string> names;
    // Gives a pointer to `size` bytes at `offset`, or null if they do not all lie in the file.
    // Subtracting after the first test avoids the wrap that `offset + size` could have: in a file
    // of 100 bytes, offset 90 with size 20 fails because 20 is more than 10.
    auto at = [&](std::size_t offset, std::size_t size) {
        return offset <= file.size() && size <= file.size() - offset ? file.data() + offset
                                                                     : nullptr;
    };
    Ehdr header;
    // Structures are copied out of the file because its bytes need not be aligned for them. The
    // caller has to make sure that the file holds at least a whole header.
    std::memcpy(&header, file.data(), sizeof(header));
    for (unsigned s = 0; s < header.e_shnum; ++s) {
        const char* entry = at(header.e_shoff + s * sizeof(Shdr), sizeof(Shdr));
        if (entry == nullptr)
            break;
        Shdr table;
        std::memcpy(&table, entry, sizeof(table));
        // A dynamic symbol table's `sh_link` is the section index of the string table that holds
        // its names, so it is checked against the section count before use.
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= header.e_shnum)
            continue;
        Shdr strings;
        const char* link = at(header.e_shoff + table.sh_link * sizeof(Shdr), sizeof(Shdr));
        if (link == nullptr)
            break;
        std::memcpy(&strings, link, sizeof(strings));
        for (std::size_t i = 0; i < table.sh_size / sizeof(Sym); ++i) {
            const char* raw = at(table.sh_offset + i * sizeof(Sym), sizeof(Sym));
            if (raw == nullptr)
                break;
            Sym symbol;
            std::memcpy(&symbol, raw, sizeof(symbol));
            // The high four bits of `st_info` are the binding, the low four the type: 0x12 gives
            // 1, STB_GLOBAL, for a function.
            const unsigned bind = symbol.st_info >> 4;
            const bool global = bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE;
            // An undefined symbol is one the library imports, and a local one cannot be linked to
            // from outside; neither is an export.
            if (symbol.st_shndx == SHN_UNDEF || !global)
                continue;
            const char* name = at(strings.sh_offset + symbol.st_name, 1);
            if (name != nullptr) {
                // The length is bounded by the end of the file, so a name without a closing 0 does
                // not run past the buffer.
                names.insert(std::string(name, strnlen(name, file.data() + file.size() - name)));
            }
        }
    }
    return names;
}
#endif

}  // namespace

// --- main ----------------------------------------------------------------------------------------

TEST(PluginEntry, AsksTheHostsVersionBeforeAnythingElse) {
    BareHost::reset(2400);
    AEffect* effect = pluginLibrary().entry()(&BareHost::callback);
    ASSERT_NE(effect, nullptr);
    // One request in all: neither making the object nor filling the record calls the host again.
    ASSERT_EQ(BareHost::count, 1);
    expectVersionRequest(BareHost::requests[0]);
    EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f), 1);
}

TEST(PluginEntry, AVersionOfZeroGivesNullAndMakesNoObject) {
    if (!AllocationWatch::seesAllocations()) {
        GTEST_SKIP() << "this build's runtime keeps operator new to itself";
    }
    const envhost::PluginEntryProc entry = pluginLibrary().entry();

    // The watch first shows that it does see the object made for a host that answers.
    BareHost::reset(1);
    AEffect* effect = nullptr;
    {
        AllocationWatch watch;
        effect = entry(&BareHost::callback);
        ASSERT_NE(effect, nullptr);
        // A count of one means the record has no block of its own; the checks below place it
        // within the object's block, whose start is what `object` holds.
        ASSERT_EQ(watch.allocations(), 1);
        const auto* block = static_cast<const char*>(watch.block(0));
        const auto* record = reinterpret_cast<const char*>(effect);
        EXPECT_EQ(watch.block(0), effect->object);
        EXPECT_TRUE(record >= block && record + sizeof(AEffect) <= block + watch.blockSize(0))
            << "the record lies inside the object";
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);

    BareHost::reset(0);
    {
        AllocationWatch watch;
        EXPECT_EQ(entry(&BareHost::callback), nullptr);
        EXPECT_EQ(watch.allocations(), 0);
    }
    // `count` was set back before the second call, so this is the refused call alone: it asks once
    // and then gives up.
    ASSERT_EQ(BareHost::count, 1);
    expectVersionRequest(BareHost::requests[0]);
}

TEST(PluginEntry, NoMemoryForTheObjectGivesNull) {
    if (!AllocationWatch::seesAllocations()) {
        GTEST_SKIP() << "this build's runtime keeps operator new to itself";
    }
    const envhost::PluginEntryProc entry = pluginLibrary().entry();
    BareHost::reset(2400);
    AEffect* effect = nullptr;
    {
        // Only the call of `main` stands in the watch's scope. The checks come after it, as
        // reporting a failure may itself need memory.
        AllocationWatch watch;
        watch.refuseAllocations();
        effect = entry(&BareHost::callback);
    }
    // A failed allocation has to come back as null; an exception leaving `main` would fail the
    // test before this line.
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(BareHost::count, 1);
}

TEST(RecordLayout, TheRecordAsMainGivesIt) {
    BareHost::reset(2400);
    AEffect* effect = pluginLibrary().entry()(&BareHost::callback);
    ASSERT_NE(effect, nullptr);
    AEffect record;
    std::memcpy(&record, effect, sizeof(record));

    EXPECT_EQ(record.magic, 0x56737450);  // 'VstP'
    // The lowest byte, 'P', comes first in memory, so the record is laid out little-endian.
    EXPECT_EQ(*reinterpret_cast<const unsigned char*>(effect), 0x50);
    EXPECT_NE(record.dispatcher, nullptr);
    EXPECT_NE(record.process, nullptr);
    EXPECT_NE(record.setParameter, nullptr);
    EXPECT_NE(record.getParameter, nullptr);
    EXPECT_NE(record.processReplacing, nullptr);
    EXPECT_EQ(record.numPrograms, 4);
    EXPECT_EQ(record.numParams, static_cast<std::int32_t>(envtest::kExpectedParameters.size()));
    EXPECT_EQ(record.numInputs, 2);
    EXPECT_EQ(record.numOutputs, 2);
    EXPECT_EQ(record.flags, 24);  // effFlagsCanMono (8) | effFlagsCanReplacing (16)
    EXPECT_EQ(record.resvd1, 0);
    EXPECT_EQ(record.resvd2, 0);
    EXPECT_EQ(record.initialDelay, 0);
    EXPECT_EQ(record.realQualities, 0);
    EXPECT_EQ(record.offQualities, 0);
    EXPECT_EQ(record.ioRatio, 1.0f);
    EXPECT_NE(record.object, nullptr);
    EXPECT_EQ(record.user, nullptr);
    EXPECT_EQ(record.uniqueID, 0x5A424E51);  // 'ZBNQ'
    EXPECT_EQ(record.version, 1);
    // From the byte after the last named member to the end of the structure, counted as raw bytes
    // so that padding is covered too.
    const auto* tail = reinterpret_cast<const unsigned char*>(&record.processReplacing + 1);
    const auto* end = reinterpret_cast<const unsigned char*>(&record + 1);
    EXPECT_EQ(std::count(tail, end, 0), end - tail) << "future is all zero";

    EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f), 1);
}

TEST_F(InstanceLife, EveryCallOfMainMakesAnIndependentInstance) {
    envhost::Host otherHost;
    std::string error;
    // Declared after `otherHost`, so it is destroyed first, while its host still exists.
    auto other = envhost::PluginInstance::create(pluginLibrary(), otherHost, &error);
    ASSERT_NE(other, nullptr) << error;
    EXPECT_NE(other->record(), record());
    EXPECT_NE(other->record()->object, record()->object);

    instance->setParameter(0, 0.9f);
    instance->dispatch(effSetProgram, 0, 2);
    instance->setParameter(1, 0.1f);
    char name[] = "Mine";
    instance->dispatch(effSetProgramName, 0, 0, name);
    EXPECT_EQ(other->dispatch(effGetProgram), 0);
    EXPECT_EQ(other->getParameter(0), 0.4f);
    EXPECT_EQ(other->programName(), "Init.");
    // Program 2 is where the first instance changed parameter 1 and the name; here both must still
    // be the defaults, 0.5 and "Init.".
    other->dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(other->getParameter(1), 0.5f);
    EXPECT_EQ(other->programName(), "Init.");

    // Closing one leaves the other working.
    EXPECT_EQ(instance->close(), 1);
    EXPECT_EQ(other->dispatch(effGetProgram), 2);
    other->setParameter(3, 0.75f);
    EXPECT_EQ(other->getParameter(3), 0.75f);
    EXPECT_EQ(other->dispatch(effIdentify), 0x4E764566);
    EXPECT_EQ(other->close(), 1);
}

// --- effClose ------------------------------------------------------------------------------------

TEST_F(InstanceLife, CloseAnswersOneAndReleasesTheObject) {
    // The address is read before closing, because the record lies inside the object and goes with
    // it.
    const void* object = record()->object;
    AllocationWatch watch;
    EXPECT_EQ(instance->close(), 1);
    // Where allocations cannot be seen the release cannot be judged, so this passes and only the
    // answer of 1 is tested.
    EXPECT_TRUE(watch.released(object) || !AllocationWatch::seesAllocations());
}

// --- What the library exports -------------------------------------------------------------------

TEST(PluginExports, MainAndNothingElse) {
#if defined(__ELF__)
    std::ifstream in(ENVFILTER_PLUGIN_PATH, std::ios::binary);
    ASSERT_TRUE(in) << ENVFILTER_PLUGIN_PATH;
    const std::vector<char> file{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
    // The 64-bit header is the larger of the two, so this size is enough for either class read
    // below.
    ASSERT_GE(file.size(), sizeof(Elf64_Ehdr));
    ASSERT_EQ(std::memcmp(file.data(), ELFMAG, SELFMAG), 0);
    const std::set<std::string> exported =
        file[EI_CLASS] == ELFCLASS64
            ? definedDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file)
            : definedDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file);
    // Comparing whole sets fails on an extra export as well as on a missing `main`.
    EXPECT_EQ(exported, std::set<std::string>{"main"});
#endif
    EXPECT_EQ(pluginLibrary().symbol("main"), reinterpret_cast<void*>(pluginLibrary().entry()));
    // These lookups go through the loaded library, so they also run where the file is not ELF and
    // no symbol table is read.
    EXPECT_EQ(pluginLibrary().symbol("VSTPluginMain"), nullptr);
    EXPECT_EQ(pluginLibrary().symbol("pluginMain"), nullptr);
    EXPECT_EQ(pluginLibrary().symbol("createEffectInstance"), nullptr);
}
