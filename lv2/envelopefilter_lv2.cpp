// The effect as an LV2 plug-in. Each instance owns one EnvelopeFilter and drives it through its
// record, with the operations a VST host uses: the sample rate, a program selection, parameter
// values and processReplacing. The engine, the mapping, the table and the texts are the VST
// build's own; this file only turns LV2's calls and ports into those operations.
//
// Ports: a control for each parameter, in units (ports.h), mapped to the stored 0..1 values as the
// display's inverse. run() reads each control once per call and sets only a parameter whose port
// value changed since the last call, so a change applies from that call's first frame and
// re-derives only what it touches, as setParameter does. The first run() after instantiate sets
// every port that differs from the default program.
//
// The bypass port drives a BypassCrossfade (dsp/bypass_crossfade.h) between the effect's output
// and the dry input; the effect runs on throughout. While enabled with no fade running, run()
// is the plain processReplacing above, bit for bit. The meters are written at the end of each
// run() from the effect's readouts (levelReadout, cutoffReadout).
//
// Real time: run() allocates nothing and takes no lock (nor does anything it calls); activate
// selects the program again, which clears the filter state as a VST program selection does.
//
// Each callback says on its definition which host context calls it and what it may not do there.
#include <lv2/core/lv2.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#include "dsp/bypass_crossfade.h"
#include "effect/envelopefilter.h"
#include "effect/parameter_facts.h"
#include "frame/aeffect.h"
#include "frame/audioeffect.h"
#include "lv2/plugin_uri.h"
#include "lv2/ports.h"

namespace {

// The effect's host callback. The effect asks nothing of its host while it runs; it is told the
// version of VST 1.0 and answered 0 otherwise, as a plain VST 1.0 host would.
VstIntPtr VSTCALL hostCallback(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*,
                               float) {
    return opcode == audioMasterVersion ? 1 : 0;
}

// The engine takes counts up to the largest 32-bit signed integer; longer runs go in pieces.
constexpr std::uint32_t kLongestBlock = 1u << 30;
// A fade on a host that runs in place keeps the dry input this many frames at a time.
constexpr std::uint32_t kDryChunk = 256;

struct Instance {
    AEffect* record = nullptr;
    const EnvelopeFilter* effect = nullptr;  // for the meters' readouts alone
    // Each control port, or the value in force while the port is not connected (which never
    // differs from itself): run() reads a value for each and needs no test for a missing port.
    const float* controls[kParameterCount] = {};
    const float* enabled = &enabledInForce;  // the bypass port, or its default while unconnected
    float enabledInForce = 1.0f;
    float* meters[std::size(envlv2::kMeters)] = {};  // null while not connected
    float* inputs[2] = {};
    float* outputs[2] = {};
    float applied[kParameterCount] = {};  // the port values in force, in units
    BypassCrossfade fade;
    float dry[2][kDryChunk] = {};

    Instance() {
        for (std::int32_t i = 0; i < kParameterCount; ++i) {
            controls[i] = &applied[i];
        }
    }
};

// A host may write a control port from another thread, with atomic stores; the plug-in reads
// it once per run() with an atomic load (relaxed, a plain move on every target we build for).
float readPort(const float* port) {
    float value;
    __atomic_load(port, &value, __ATOMIC_RELAXED);
    return value;
}

// The bypass port, read once: above 0 enabled, at 0 or below bypassed, not a number as it was.
void applyEnabled(Instance& instance) {
    const float value = readPort(instance.enabled);
    if (value > 0.0f) {
        instance.fade.setBypassed(false);
    } else if (value <= 0.0f) {
        instance.fade.setBypassed(true);
    }
}

// Instantiation: a host thread that is not the audio thread. The one callback that allocates
// (the instance and its EnvelopeFilter, with nothrow new: a failure gives null).
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    Instance* instance = new (std::nothrow) Instance;
    if (instance == nullptr) {
        return nullptr;
    }
    AudioEffect* effect = createEffectInstance(hostCallback);
    if (effect == nullptr) {
        delete instance;
        return nullptr;
    }
    instance->record = effect->getAeffect();
    instance->effect =
        static_cast<const EnvelopeFilter*>(effect);  // what createEffectInstance makes
    instance->fade.setSampleRate(rate);
    AEffect* record = instance->record;
    record->dispatcher(record, effOpen, 0, 0, nullptr, 0.0f);
    record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    for (const ParameterFacts& facts : kParameterFacts) {
        instance->applied[facts.index] = static_cast<float>(facts.defaultUnits);
    }
    return instance;
}

// The audio thread between run() calls, or the host's set-up thread; never beside run(). Stores a
// pointer: no allocation, no lock.
void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    Instance* instance = static_cast<Instance*>(handle);
    if (port < static_cast<std::uint32_t>(kParameterCount)) {
        instance->controls[port] =
            data != nullptr ? static_cast<const float*>(data) : &instance->applied[port];
        return;
    }
    switch (port) {
        case envlv2::kInLeft: instance->inputs[0] = static_cast<float*>(data); break;
        case envlv2::kInRight: instance->inputs[1] = static_cast<float*>(data); break;
        case envlv2::kOutLeft: instance->outputs[0] = static_cast<float*>(data); break;
        case envlv2::kOutRight: instance->outputs[1] = static_cast<float*>(data); break;
        case envlv2::kEnabled:
            instance->enabled =
                data != nullptr ? static_cast<const float*>(data) : &instance->enabledInForce;
            break;
        case envlv2::kLevelMeter: instance->meters[0] = static_cast<float*>(data); break;
        case envlv2::kCutoffMeter: instance->meters[1] = static_cast<float*>(data); break;
        default: break;
    }
}

// A host thread, never beside run(); before the first run() and after each deactivate(). The
// filter starts from silence, as after a program selection; the parameters stay as set. No
// allocation, no lock.
// The bypass starts as the port stands, without a fade.
void activate(LV2_Handle handle) {
    Instance& instance = *static_cast<Instance*>(handle);
    AEffect* record = instance.record;
    record->dispatcher(record, effSetProgram, 0, 0, nullptr, 0.0f);
    record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
    applyEnabled(instance);
    instance.fade.reset(instance.fade.bypassed());
}

// Part of run(), when some port value differs from the one in force. A port value that is not a
// number leaves its parameter as it was; one equal to the value in force but for its sign (0 and
// -0) is taken as it stands, which changes no parameter and keeps the next run's comparison quick.
__attribute__((noinline)) void applyChangedControls(Instance& instance, const float* units) {
    AEffect* record = instance.record;
    for (const ParameterFacts& facts : kParameterFacts) {
        const float value = units[facts.index];
        if (value == instance.applied[facts.index]) {
            instance.applied[facts.index] = value;
            continue;
        }
        if (value != value) {
            continue;
        }
        instance.applied[facts.index] = value;
        record->setParameter(record, facts.index, envlv2::storedValue(facts, value));
    }
}

// The bits of a float, to compare as an integer.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Part of run(): each control read once, and compared with the value in force; the common case,
// no change, costs a load and a compare for each control. Compared bit for bit, which tells the
// values apart wherever a float comparison does and also where it does not (0 and -0); that only
// sends such a value to applyChangedControls, whose float comparison then leaves it be.
void applyControls(Instance& instance) {
    float units[kParameterCount];
    std::uint32_t differing = 0;
#pragma GCC unroll 16
    for (std::int32_t i = 0; i < kParameterCount; ++i) {
        units[i] = readPort(instance.controls[i]);
        differing |= bitsOf(units[i]) ^ bitsOf(instance.applied[i]);
    }
    if (differing != 0) {
        applyChangedControls(instance, units);
    }
}

// Part of run(), for a run longer than the engine takes in one call: in pieces. A function of its
// own, so that the usual run needs no registers saved for it.
__attribute__((noinline)) void runInPieces(Instance& instance, std::uint32_t frames) {
    AEffect* record = instance.record;
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t count = frames - done < kLongestBlock ? frames - done : kLongestBlock;
        float* inputs[2] = {instance.inputs[0] + done, instance.inputs[1] + done};
        float* outputs[2] = {instance.outputs[0] + done, instance.outputs[1] + done};
        record->processReplacing(record, inputs, outputs, static_cast<std::int32_t>(count));
        done += count;
    }
}

// Part of run(), while the bypass fades or holds: the effect runs on, and its output is mixed
// with the dry input. Where an output shares an input's buffer the dry input is kept in the
// instance's own buffers first, a chunk at a time; otherwise the host's blocks go to the engine as
// they come, as in the usual run, and the fade reads the inputs where they are.
__attribute__((noinline)) void runWithFade(Instance& instance, std::uint32_t frames) {
    float* const* in = instance.inputs;
    float* const* out = instance.outputs;
    const bool inPlace = in[0] == out[0] || in[0] == out[1] || in[1] == out[0] || in[1] == out[1];
    if (!inPlace) {
        if (frames > kLongestBlock) {
            runInPieces(instance, frames);
        } else {
            instance.record->processReplacing(instance.record, instance.inputs, instance.outputs,
                                              static_cast<std::int32_t>(frames));
        }
        instance.fade.mix(instance.inputs, instance.outputs, 2, frames);
        return;
    }
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t count = frames - done < kDryChunk ? frames - done : kDryChunk;
        std::memcpy(instance.dry[0], in[0] + done, count * sizeof(float));
        std::memcpy(instance.dry[1], in[1] + done, count * sizeof(float));
        float* inputs[2] = {in[0] + done, in[1] + done};
        float* outputs[2] = {out[0] + done, out[1] + done};
        instance.record->processReplacing(instance.record, inputs, outputs,
                                          static_cast<std::int32_t>(count));
        const float* dry[2] = {instance.dry[0], instance.dry[1]};
        instance.fade.mix(dry, outputs, 2, count);
        done += count;
    }
}

// Part of run(), at its end: each connected meter, from the effect's readouts (a host that
// connects none pays two tests).
void writeMeters(Instance& instance) {
    if (instance.meters[0] != nullptr) {
        *instance.meters[0] =
            envlv2::meterValue(envlv2::kMeters[0], instance.effect->levelReadout());
    }
    if (instance.meters[1] != nullptr) {
        *instance.meters[1] =
            envlv2::meterValue(envlv2::kMeters[1], instance.effect->cutoffReadout());
    }
}

// The audio thread, one call at a time: no allocation, no lock, no call that may block.
void run(LV2_Handle handle, std::uint32_t frames) {
    Instance& instance = *static_cast<Instance*>(handle);
    applyControls(instance);
    applyEnabled(instance);
    if (instance.inputs[0] == nullptr || instance.inputs[1] == nullptr ||
        instance.outputs[0] == nullptr || instance.outputs[1] == nullptr) {
        return;  // a host must connect every audio port before it runs the plug-in
    }
    if (!instance.fade.wetOnly()) {
        runWithFade(instance, frames);
    } else if (frames > kLongestBlock) {
        runInPieces(instance, frames);
    } else {
        AEffect* record = instance.record;  // the usual run: the connected buffers as they are
        record->processReplacing(record, instance.inputs, instance.outputs,
                                 static_cast<std::int32_t>(frames));
    }
    writeMeters(instance);
}

// A host thread, never beside run(). No allocation, no lock.
void deactivate(LV2_Handle handle) {
    AEffect* record = static_cast<Instance*>(handle)->record;
    record->dispatcher(record, effMainsChanged, 0, 0, nullptr, 0.0f);
}

// Instantiation context again, after deactivate() and never beside any other callback: frees
// what instantiate made.
void cleanup(LV2_Handle handle) {
    Instance* instance = static_cast<Instance*>(handle);
    instance->record->dispatcher(instance->record, effClose, 0, 0, nullptr, 0.0f);
    delete instance;
}

// Discovery: any host thread. The plug-in offers no extension.
const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {ENVFILTER_LV2_URI, instantiate, connectPort,  activate, run,
                                    deactivate,        cleanup,     extensionData};

}  // namespace

// The library's one export. Discovery: any host thread, before any instance; gives a static.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(
    std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
