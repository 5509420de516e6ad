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

#if defined(_WIN32)
#define STAND_IN_EXPORT __declspec(dllexport)
#else
#define STAND_IN_EXPORT __attribute__((visibility("default")))
#endif
#define STAND_IN_STRINGIFY_(x) #x
#define STAND_IN_STRINGIFY(x) STAND_IN_STRINGIFY_(x)

extern "C" STAND_IN_EXPORT AEffect* VSTCALL VSTPluginMain(audioMasterCallback host) {
    return makeRecord(host, 1);
}

// Bound to `main` with the platform's prefix for C symbols, as the plug-in's own entry is. A
// Windows DLL exports it by a linker directive, as the plug-in does by its module definition.
#if defined(_WIN32)
extern "C" AEffect* VSTCALL
standInMain(audioMasterCallback host) __asm__(STAND_IN_STRINGIFY(__USER_LABEL_PREFIX__) "main");
__asm__(".section .drectve\n\t.ascii \" -export:main\"\n\t.text");
#else
extern "C" STAND_IN_EXPORT AEffect* VSTCALL
standInMain(audioMasterCallback host) __asm__(STAND_IN_STRINGIFY(__USER_LABEL_PREFIX__) "main");
#endif
extern "C" AEffect* VSTCALL standInMain(audioMasterCallback host) { return makeRecord(host, 2); }
