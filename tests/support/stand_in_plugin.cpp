// A stand-in plug-in library for the host library's tests. It exports both entry names that
// Linux hosts look for, and each gives a record of its own unique id (1 for VSTPluginMain, 2 for
// main). A host that answers 99 to the version request gets a record with a wrong magic.
#include <cstring>

#include "frame/aeffect.h"

namespace {

VstIntPtr VSTCALL answerOne(AEffect*, std::int32_t, std::int32_t, VstIntPtr, void*, float) {
    return 1;
}

AEffect* makeRecord(audioMasterCallback host, std::int32_t id) {
    static AEffect records[2];
    AEffect& record = records[id - 1];
    std::memset(&record, 0, sizeof(record));
    const VstIntPtr version = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    record.magic = version == 99 ? fourCharCode('N', 'o', 'p', 'e') : kEffectMagic;
    record.dispatcher = answerOne;
    record.uniqueID = id;
    return &record;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
    return makeRecord(host, 1);
}

extern "C" __attribute__((visibility("default"))) AEffect* standInMain(audioMasterCallback host)
    __asm__("main");
extern "C" AEffect* standInMain(audioMasterCallback host) { return makeRecord(host, 2); }
