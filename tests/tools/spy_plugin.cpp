// A pass-through plug-in that records how a host drives the real one.
//
// It exports `main` like the plug-in, loads the library named by ENVFILTER_SPY_TARGET, hands its
// own callback to that library's entry, and puts its own functions in the record it passes on,
// so that every host request and every effect-to-host call is written to the file named by
// ENVFILTER_SPY_LOG, one line each, before it is forwarded. Answers are forwarded unchanged.
// It is a test tool only: real hosts load it in place of the plug-in to show what they ask. It
// builds for Linux and, as a DLL that exports `main` by its .def file, for Windows.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "frame/aeffect.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#define SPY_STRINGIFY_(x) #x
#define SPY_STRINGIFY(x) SPY_STRINGIFY_(x)

namespace {

using EntryProc = AEffect*(VSTCALL*)(audioMasterCallback);

std::mutex logMutex;
audioMasterCallback hostCallback = nullptr;
AEffectDispatcherProc realDispatcher = nullptr;
AEffectSetParameterProc realSetParameter = nullptr;
AEffectProcessProc realProcess = nullptr;
AEffectProcessProc realProcessReplacing = nullptr;

void writeLine(const char* line) {
    const char* path = std::getenv("ENVFILTER_SPY_LOG");
    if (path == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(logMutex);
    if (std::FILE* log = std::fopen(path, "a")) {
        std::fputs(line, log);
        std::fputc('\n', log);
        std::fclose(log);
    }
}

// Requests whose pointer carries a text: the host's text going in, or the effect's coming back
// (for a code the effect does not know, that is whatever the host left in its buffer).
bool textGoesIn(std::int32_t opcode) {
    return opcode == effSetProgramName || opcode == 51 /* can-do query */;
}
bool textComesBack(std::int32_t opcode) {
    return opcode == effGetProgramName || opcode == effGetParamLabel ||
           opcode == effGetParamDisplay || opcode == effGetParamName ||
           opcode == 29 /* program name by index */ || opcode == 45 /* effect name */ ||
           opcode == 47 /* vendor */ || opcode == 48 /* product */;
}

// Copies at most 63 characters of a host or effect text, without trusting it to be ended.
void copyText(const void* ptr, char* out, std::size_t size) {
    out[0] = 0;
    if (ptr == nullptr) {
        return;
    }
    const char* text = static_cast<const char*>(ptr);
    std::size_t n = 0;
    while (n + 1 < size && n < 63 && text[n] != 0) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

VstIntPtr VSTCALL spyCallback(AEffect* effect, std::int32_t opcode, std::int32_t index,
                              VstIntPtr value, void* ptr, float opt) {
    const VstIntPtr answer = hostCallback(effect, opcode, index, value, ptr, opt);
    char line[160];
    std::snprintf(line, sizeof line, "callback %d index=%d value=%lld opt=%g -> %lld", opcode,
                  index, static_cast<long long>(value), static_cast<double>(opt),
                  static_cast<long long>(answer));
    writeLine(line);
    return answer;
}

VstIntPtr VSTCALL spyDispatcher(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                VstIntPtr value, void* ptr, float opt) {
    char before[64];
    if (textGoesIn(opcode)) {
        copyText(ptr, before, sizeof before);
    }
    const VstIntPtr answer = realDispatcher(effect, opcode, index, value, ptr, opt);
    char line[256];
    int used = std::snprintf(line, sizeof line, "dispatch %d index=%d value=%lld opt=%g -> %lld",
                             opcode, index, static_cast<long long>(value), static_cast<double>(opt),
                             static_cast<long long>(answer));
    if (used > 0 && static_cast<std::size_t>(used) < sizeof line) {
        char text[64];
        if (textGoesIn(opcode)) {
            std::snprintf(line + used, sizeof line - used, " in=\"%s\"", before);
        } else if (textComesBack(opcode)) {
            copyText(ptr, text, sizeof text);
            std::snprintf(line + used, sizeof line - used, " out=\"%s\"", text);
        }
    }
    writeLine(line);
    return answer;
}

void VSTCALL spySetParameter(AEffect* effect, std::int32_t index, float value) {
    char line[96];
    std::snprintf(line, sizeof line, "setParameter index=%d value=%.9g", index,
                  static_cast<double>(value));
    writeLine(line);
    realSetParameter(effect, index, value);
}

// The floating-point mode the host runs audio in: the SSE control and status register, whose
// bits 15 (flush to zero) and 6 (denormals are zero) change results near the smallest floats.
unsigned floatingPointMode() {
#if defined(__SSE__)
    return _mm_getcsr() & 0xFFC0u;  // the mode bits, without the sticky exception flags
#else
    return 0;
#endif
}

// Audio calls are many: only their kind, length and floating-point mode are noted, whenever the
// length or the mode changes.
void noteProcess(const char* kind, std::int32_t frames) {
    static std::atomic<std::int32_t> lastFrames[2] = {{-1}, {-1}};
    static std::atomic<unsigned> lastMode[2] = {{~0u}, {~0u}};
    const int which = kind[0] == 'r' ? 1 : 0;
    const unsigned mode = floatingPointMode();
    const bool newFrames = lastFrames[which].exchange(frames) != frames;
    const bool newMode = lastMode[which].exchange(mode) != mode;
    if (newFrames || newMode) {
        char line[96];
        std::snprintf(line, sizeof line, "%s frames=%d mxcsr=0x%04x", kind, frames, mode);
        writeLine(line);
    }
}

void VSTCALL spyProcess(AEffect* effect, float** inputs, float** outputs, std::int32_t frames) {
    noteProcess("process", frames);
    realProcess(effect, inputs, outputs, frames);
}

void VSTCALL spyProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                 std::int32_t frames) {
    noteProcess("replacing", frames);
    realProcessReplacing(effect, inputs, outputs, frames);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTCALL
spyMain(audioMasterCallback audioMaster) __asm__(SPY_STRINGIFY(__USER_LABEL_PREFIX__) "main");

extern "C" AEffect* VSTCALL spyMain(audioMasterCallback audioMaster) {
    const char* target = std::getenv("ENVFILTER_SPY_TARGET");
#ifdef _WIN32
    HMODULE library = target != nullptr ? LoadLibraryA(target) : nullptr;
    EntryProc entry =
        library != nullptr
            ? reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(library, "main")))
            : nullptr;
#else
    void* library = target != nullptr ? dlopen(target, RTLD_NOW | RTLD_LOCAL) : nullptr;
    EntryProc entry =
        library != nullptr ? reinterpret_cast<EntryProc>(dlsym(library, "main")) : nullptr;
#endif
    if (entry == nullptr) {
        writeLine("main: cannot load ENVFILTER_SPY_TARGET");
        return nullptr;
    }
    hostCallback = audioMaster;
    writeLine("main");
    AEffect* effect = entry(spyCallback);
    if (effect == nullptr) {
        writeLine("main -> null");
        return nullptr;
    }
    realDispatcher = effect->dispatcher;
    realSetParameter = effect->setParameter;
    realProcess = effect->process;
    realProcessReplacing = effect->processReplacing;
    effect->dispatcher = spyDispatcher;
    effect->setParameter = spySetParameter;
    effect->process = spyProcess;
    effect->processReplacing = spyProcessReplacing;
    return effect;
}
