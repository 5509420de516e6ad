// The entry function that hosts look up by the name `main`.
//
// C++ reserves the name `main` for the program's entry and will not let it return a pointer, so
// the function has another name in the code and an assembler label binds the symbol `main` to it
// (with the platform's prefix for C symbols, an underscore on 32-bit Windows).
#include "frame/plugin_main.h"

#include "frame/audioeffect.h"

#define ENVFILTER_STRINGIFY_(x) #x
#define ENVFILTER_STRINGIFY(x) ENVFILTER_STRINGIFY_(x)

#if defined(_WIN32)
#define ENVFILTER_EXPORT
#else
#define ENVFILTER_EXPORT __attribute__((visibility("default")))
#endif

extern "C" ENVFILTER_EXPORT AEffect* VSTCALL pluginMain(audioMasterCallback audioMaster) __asm__(
    ENVFILTER_STRINGIFY(__USER_LABEL_PREFIX__) "main");

// Host's loading thread. The callback must not be null: it is asked before anything else.
extern "C" AEffect* VSTCALL pluginMain(audioMasterCallback audioMaster) {
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    AudioEffect* effect = createEffectInstance(audioMaster);
    return effect != nullptr ? effect->getAeffect() : nullptr;
}
