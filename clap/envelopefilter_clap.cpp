// The effect as a CLAP plug-in. Each instance owns one EnvelopeFilter and drives it through its
// record, with the operations a VST host uses: the sample rate, a program selection, parameter
// values and processReplacing. The engine, the mapping, the table and the texts are the VST
// build's own; this file only turns CLAP's calls into those operations.
//
// Parameters: the six, their ids their indices, in units (Cutoff 0 to 6000 Hz, ...) as the LV2
// ports are; a value in units becomes the stored 0..1 value as an LV2 port's does
// (envlv2::storedValue), so the same setting renders the same bits in every build. Parameter
// events inside process() apply at their sample frame: the block is split there. A second
// EnvelopeFilter, touched only on the main thread, makes value_to_text's texts for any value,
// as the effect's own display shows it, without changing the one that plays.
//
// Bypass: a seventh parameter (id 6), flagged as the host's bypass, switching through
// BypassCrossfade, the one click-free bypass of every format: the effect runs on, its output
// faded to a copy of the input and back; with the bypass off the output is the effect's, bit for
// bit.
//
// State (state_codec.h): the four programs, the current one and the bypass. The instance keeps
// the names and the other programs' values itself (only a state load changes them) and reads the
// current program's values from the record when it saves.
//
// Real time: process(), reset() and flush() allocate nothing and take no lock, nor does anything
// they call; the effect sets and restores the floating-point mode inside each audio call. Each
// entry says on its definition which host thread may call it ([main], [audio], [any], as in
// clap/clap_abi.h); calls before init or in a wrong order are turned away without harm.
#include <cstdint>
#include <cstring>
#include <new>

#include "clap/clap_abi.h"
#include "clap/plugin_id.h"
#include "clap/state_codec.h"
#include "clap/unit_text.h"
#include "dsp/audio_float_environment.h"
#include "dsp/bypass_crossfade.h"
#include "effect/parameter_facts.h"
#include "frame/aeffect.h"
#include "frame/audioeffect.h"
#include "frame/relaxed.h"
#include "lv2/ports.h"

#ifndef ENVFILTER_VERSION
#error "ENVFILTER_VERSION must give the project's version"
#endif

namespace {

// The effect's host callback. The effect asks nothing of its host while it runs; it is told the
// version of VST 1.0 and answered 0 otherwise, as a plain VST 1.0 host would.
VstIntPtr VSTCALL hostCallback(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*,
                               float) {
    return opcode == audioMasterVersion ? 1 : 0;
}

// The engine takes counts up to the largest 32-bit signed integer; longer runs go in pieces.
constexpr std::uint32_t kLongestBlock = 1u << 30;

// The bypass parameter's id, after the six, and the count with it.
constexpr clapabi::Id kBypassId = kParameterCount;
constexpr std::uint32_t kParamCount = kParameterCount + 1;

// While the bypass fades or holds, a block runs in pieces of at most this many frames, each with
// its input kept aside first (the host may pass one buffer for input and output).
constexpr std::uint32_t kDryFrames = 1024;

struct Instance {
    clapabi::Plugin plugin = {};
    const clapabi::Host* host = nullptr;
    const clapabi::HostParams* hostParams = nullptr;
    const clapabi::HostThreadCheck* threadCheck = nullptr;
    AEffect* record = nullptr;  // the effect that plays; null until init
    AEffect* texts = nullptr;   // [main] only: formats values for value_to_text
    // The values in force, in units: as the host last gave them, or as a state made them.
    Relaxed<double> applied[kParameterCount];
    envclap::PluginStateData bank;  // [main]: names and the programs not in force
    Relaxed<bool> active{false};
    bool processing = false;  // [audio]
    // The host's bypass value in force; the crossfade ([audio]) takes it up at each process().
    Relaxed<bool> bypassed{false};
    BypassCrossfade crossfade;
    float dry[2][kDryFrames] = {};  // [audio]
};

Instance& instanceOf(const clapabi::Plugin* plugin) {
    return *static_cast<Instance*>(plugin->plugin_data);
}

// Whether a main-thread call came on the main thread, where the host can tell; [any].
bool onMainThread(const Instance& instance) {
    const clapabi::HostThreadCheck* check = instance.threadCheck;
    return check == nullptr || check->is_main_thread == nullptr ||
           check->is_main_thread(instance.host);
}

VstIntPtr dispatch(AEffect* record, std::int32_t opcode, std::int32_t index = 0,
                   VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return record->dispatcher(record, opcode, index, value, ptr, opt);
}

// The value in units that shows a stored value: the float nearest the display's line where that
// float maps back to the very value (the usual case: 0.4 shows 2400 Hz), the line's exact double
// otherwise. [any]
double unitsInForce(const ParameterFacts& facts, float stored) {
    const double line = unitsOf(facts, stored);
    const auto nearest = static_cast<float>(line);
    return envlv2::storedValue(facts, nearest) == stored ? static_cast<double>(nearest) : line;
}

// The stored 0..1 value for a host's value in units: clamped to the range in double precision,
// then as an LV2 port of that value. [any]
float storedFromUnits(const ParameterFacts& facts, double units) {
    const double clamped = units <= facts.minimum   ? facts.minimum
                           : units >= facts.maximum ? facts.maximum
                                                    : units;
    return envlv2::storedValue(facts, static_cast<float>(clamped));
}

// A host's value for a parameter or the bypass, from process() [audio] or flush(). A value that
// is not a number changes nothing; one equal to the value in force re-derives nothing. The bypass
// is on from 0.5 up.
void applyValue(Instance& instance, clapabi::Id id, double value) {
    if (id == kBypassId) {
        if (value == value) {
            instance.bypassed = value >= 0.5;
            instance.crossfade.setBypassed(value >= 0.5);
        }
        return;
    }
    const auto index = static_cast<std::int32_t>(id);
    if (value != value || value == instance.applied[index]) {
        return;
    }
    instance.applied[index] = value;
    AEffect* record = instance.record;
    record->setParameter(record, index, storedFromUnits(kParameterFacts[index], value));
}

// The parameter value event among the host's events, or null for any other (or a malformed one).
const clapabi::EventParamValue* parameterEvent(const clapabi::EventHeader* event) {
    if (event == nullptr || event->space_id != clapabi::kCoreEventSpace ||
        event->type != clapabi::kEventParamValue ||
        event->size < sizeof(clapabi::EventParamValue)) {
        return nullptr;
    }
    const auto* change = reinterpret_cast<const clapabi::EventParamValue*>(event);
    return change->param_id < kParamCount ? change : nullptr;
}

std::uint32_t eventCount(const clapabi::InputEvents* events) {
    return events != nullptr && events->size != nullptr && events->get != nullptr
               ? events->size(events)
               : 0;
}

// Part of process(): sample frames [from, to) of the buffers, through the record, in pieces of
// at most the engine's longest count; through the crossfade too while it fades or holds the
// bypass. [audio]
void runFrames(Instance& instance, float* const* inputs, float* const* outputs, std::uint32_t from,
               std::uint32_t to) {
    AEffect* record = instance.record;
    while (from < to) {
        const bool wetOnly = instance.crossfade.wetOnly();
        const std::uint32_t longest = wetOnly ? kLongestBlock : kDryFrames;
        const std::uint32_t count = to - from < longest ? to - from : longest;
        float* in[2] = {inputs[0] + from, inputs[1] + from};
        float* out[2] = {outputs[0] + from, outputs[1] + from};
        if (!wetOnly) {
            std::memcpy(instance.dry[0], in[0], count * sizeof(float));
            std::memcpy(instance.dry[1], in[1], count * sizeof(float));
        }
        record->processReplacing(record, in, out, static_cast<std::int32_t>(count));
        if (!wetOnly) {
            // In the audio call's floating-point mode, as the engine's arithmetic is.
            const AudioFloatEnvironment audioCall;
            const float* dry[2] = {instance.dry[0], instance.dry[1]};
            instance.crossfade.mix(dry, out, 2, count);
        }
        from += count;
    }
}

// The first two channels of the first input and output, when the host gave them. [audio]
bool stereoBuffers(const clapabi::Process& process, float** inputs, float** outputs) {
    if (process.audio_inputs_count < 1 || process.audio_outputs_count < 1 ||
        process.audio_inputs == nullptr || process.audio_outputs == nullptr) {
        return false;
    }
    const clapabi::AudioBuffer& in = process.audio_inputs[0];
    const clapabi::AudioBuffer& out = process.audio_outputs[0];
    if (in.channel_count < 2 || out.channel_count < 2 || in.data32 == nullptr ||
        out.data32 == nullptr) {
        return false;
    }
    for (int c = 0; c < 2; ++c) {
        inputs[c] = in.data32[c];
        outputs[c] = out.data32[c];
        if (inputs[c] == nullptr || outputs[c] == nullptr) {
            return false;
        }
    }
    return true;
}

// ---- the plug-in's calls

// [main], once after create_plugin: asks for the host's extensions and makes the two effects.
// The one call that allocates, apart from create_plugin.
bool ENVCLAP_ABI init(const clapabi::Plugin* plugin) {
    Instance& instance = instanceOf(plugin);
    if (instance.record != nullptr) {
        return true;
    }
    const clapabi::Host* host = instance.host;
    if (host->get_extension != nullptr) {
        instance.hostParams =
            static_cast<const clapabi::HostParams*>(host->get_extension(host, clapabi::kExtParams));
        instance.threadCheck = static_cast<const clapabi::HostThreadCheck*>(
            host->get_extension(host, clapabi::kExtThreadCheck));
    }
    AudioEffect* effect = createEffectInstance(hostCallback);
    AudioEffect* texts = effect != nullptr ? createEffectInstance(hostCallback) : nullptr;
    if (texts == nullptr || effect->getAeffect()->numParams != kParameterCount ||
        effect->getAeffect()->numPrograms != static_cast<std::int32_t>(envclap::kStatePrograms)) {
        delete texts;
        delete effect;
        return false;
    }
    instance.texts = texts->getAeffect();
    dispatch(instance.texts, effOpen);
    // The bank as the effect starts: each program's name and values, read from the second one.
    for (std::uint32_t p = 0; p < envclap::kStatePrograms; ++p) {
        envclap::StateProgram& program = instance.bank.programs[p];
        char name[64] = {};
        dispatch(instance.texts, effSetProgram, 0, static_cast<VstIntPtr>(p));
        dispatch(instance.texts, effGetProgramName, 0, 0, name);
        std::memcpy(program.name, name, envclap::kStateNameSize - 1);
        for (std::int32_t i = 0; i < kParameterCount; ++i) {
            program.values[i] = instance.texts->getParameter(instance.texts, i);
        }
    }
    dispatch(instance.texts, effSetProgram);
    instance.record = effect->getAeffect();
    dispatch(instance.record, effOpen);
    for (const ParameterFacts& facts : kParameterFacts) {
        instance.applied[facts.index] =
            unitsInForce(facts, instance.record->getParameter(instance.record, facts.index));
    }
    return true;
}

// [main], once, after deactivate: ends both effects and the instance.
void ENVCLAP_ABI destroy(const clapabi::Plugin* plugin) {
    Instance* instance = &instanceOf(plugin);
    if (instance->record != nullptr) {
        if (instance->active) {
            dispatch(instance->record, effMainsChanged, 0, 0);
        }
        dispatch(instance->record, effClose);
        dispatch(instance->texts, effClose);
    }
    delete instance;
}

// [main], while inactive: the stream's rate; the filter starts from silence, as after a program
// selection, and the parameters stay as set. No allocation.
bool ENVCLAP_ABI activate(const clapabi::Plugin* plugin, double sampleRate, std::uint32_t,
                          std::uint32_t maxFrames) {
    Instance& instance = instanceOf(plugin);
    if (instance.record == nullptr || instance.active || !onMainThread(instance) ||
        !(sampleRate >= 1.0 && sampleRate <= 1.0e7)) {
        return false;
    }
    const auto rate = static_cast<float>(sampleRate);
    const auto block =
        static_cast<VstIntPtr>(maxFrames < kLongestBlock ? maxFrames : kLongestBlock);
    dispatch(instance.texts, effSetSampleRate, 0, 0, nullptr, rate);
    AEffect* record = instance.record;
    dispatch(record, effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(record, effSetBlockSize, 0, block);
    dispatch(record, effSetProgram, 0, dispatch(record, effGetProgram));
    dispatch(record, effMainsChanged, 0, 1);
    instance.crossfade.setSampleRate(sampleRate);
    instance.crossfade.reset(instance.bypassed);
    instance.processing = false;
    instance.active = true;
    return true;
}

// [main], while active.
void ENVCLAP_ABI deactivate(const clapabi::Plugin* plugin) {
    Instance& instance = instanceOf(plugin);
    if (instance.record == nullptr || !instance.active) {
        return;
    }
    instance.active = false;
    dispatch(instance.record, effMainsChanged, 0, 0);
}

// [audio], while active.
bool ENVCLAP_ABI startProcessing(const clapabi::Plugin* plugin) {
    Instance& instance = instanceOf(plugin);
    instance.processing = instance.active;
    return instance.processing;
}

// [audio], while processing.
void ENVCLAP_ABI stopProcessing(const clapabi::Plugin* plugin) {
    instanceOf(plugin).processing = false;
}

// [audio], while active: clears the filter, as a program selection does, and ends a bypass fade
// where it was going. No allocation.
void ENVCLAP_ABI reset(const clapabi::Plugin* plugin) {
    Instance& instance = instanceOf(plugin);
    AEffect* record = instance.record;
    if (record != nullptr && instance.active) {
        dispatch(record, effSetProgram, 0, dispatch(record, effGetProgram));
        instance.crossfade.reset(instance.bypassed);
    }
}

// [audio], one call at a time, while active: the block, split at each parameter event's frame.
// An event before the last one's frame applies there; one past the block, after it. No
// allocation, no lock, no call that may block.
std::int32_t ENVCLAP_ABI process(const clapabi::Plugin* plugin, const clapabi::Process* process) {
    Instance& instance = instanceOf(plugin);
    if (instance.record == nullptr || process == nullptr || !instance.active) {
        return clapabi::kProcessError;
    }
    instance.crossfade.setBypassed(instance.bypassed);
    float* inputs[2] = {};
    float* outputs[2] = {};
    const bool audio = stereoBuffers(*process, inputs, outputs);
    const std::uint32_t frames = audio ? process->frames_count : 0;
    const clapabi::InputEvents* events = process->in_events;
    const std::uint32_t count = eventCount(events);
    std::uint32_t done = 0;
    for (std::uint32_t e = 0; e < count; ++e) {
        const clapabi::EventParamValue* change = parameterEvent(events->get(events, e));
        if (change == nullptr) {
            continue;
        }
        const std::uint32_t at = change->header.time < done     ? done
                                 : change->header.time > frames ? frames
                                                                : change->header.time;
        runFrames(instance, inputs, outputs, done, at);
        done = at;
        applyValue(instance, change->param_id, change->value);
    }
    runFrames(instance, inputs, outputs, done, frames);
    return audio || process->frames_count == 0 ? clapabi::kProcessContinue : clapabi::kProcessError;
}

// [main]: nothing is ever asked for.
void ENVCLAP_ABI onMainThreadCall(const clapabi::Plugin*) {}

// ---- audio-ports: one stereo input and one stereo output, main, which may share buffers

// [main]
std::uint32_t ENVCLAP_ABI audioPortCount(const clapabi::Plugin*, bool) { return 1; }

// [main]
bool ENVCLAP_ABI audioPortInfo(const clapabi::Plugin*, std::uint32_t index, bool isInput,
                               clapabi::AudioPortInfo* info) {
    if (index != 0 || info == nullptr) {
        return false;
    }
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    const char* name = isInput ? envlv2::kInputGroup.name : envlv2::kOutputGroup.name;
    std::strncpy(info->name, name, sizeof info->name - 1);
    info->flags = clapabi::kAudioPortIsMain;
    info->channel_count = 2;
    info->port_type = clapabi::kPortStereo;
    info->in_place_pair = 0;
    return true;
}

const clapabi::PluginAudioPorts kAudioPorts = {audioPortCount, audioPortInfo};

// ---- params

bool isParameter(clapabi::Id id) { return id < static_cast<clapabi::Id>(kParameterCount); }

// [main]
std::uint32_t ENVCLAP_ABI paramCount(const clapabi::Plugin*) { return kParamCount; }

// [main]
bool ENVCLAP_ABI paramInfo(const clapabi::Plugin*, std::uint32_t index, clapabi::ParamInfo* info) {
    if (index >= kParamCount || info == nullptr) {
        return false;
    }
    if (index == kBypassId) {
        std::memset(info, 0, sizeof *info);
        info->id = kBypassId;
        info->flags =
            clapabi::kParamIsAutomatable | clapabi::kParamIsBypass | clapabi::kParamIsStepped;
        std::strncpy(info->name, "Bypass", sizeof info->name - 1);
        info->max_value = 1.0;
        return true;
    }
    const ParameterFacts& facts = kParameterFacts[index];
    std::memset(info, 0, sizeof *info);
    info->id = index;
    info->flags = clapabi::kParamIsAutomatable;
    std::strncpy(info->name, facts.name, sizeof info->name - 1);
    info->min_value = facts.minimum;
    info->max_value = facts.maximum;
    info->default_value = facts.defaultUnits;
    return true;
}

// [main]
bool ENVCLAP_ABI paramValue(const clapabi::Plugin* plugin, clapabi::Id id, double* value) {
    const Instance& instance = instanceOf(plugin);
    if (instance.record == nullptr || id >= kParamCount || value == nullptr) {
        return false;
    }
    *value = id == kBypassId ? (instance.bypassed ? 1.0 : 0.0)
                             : static_cast<double>(instance.applied[id]);
    return true;
}

// Whether a display text ends with a digit, so that the unit's label follows it ("2400 Hz"); the
// effect's percentages carry their sign ("50%"), and "---" stands alone.
bool endsWithDigit(const char* text) {
    const std::size_t length = std::strlen(text);
    return length > 0 && text[length - 1] >= '0' && text[length - 1] <= '9';
}

// [main]: the effect's display text of the value, and the unit's label, within `size` bytes.
bool ENVCLAP_ABI valueToText(const clapabi::Plugin* plugin, clapabi::Id id, double value,
                             char* display, std::uint32_t size) {
    Instance& instance = instanceOf(plugin);
    if (instance.texts == nullptr || id >= kParamCount || display == nullptr || size == 0 ||
        value != value || !onMainThread(instance)) {
        return false;
    }
    char shown[64] = {};
    char label[64] = {};
    if (id == kBypassId) {
        std::strcpy(shown, value >= 0.5 ? "On" : "Off");
    } else {
        const auto index = static_cast<std::int32_t>(id);
        AEffect* texts = instance.texts;
        texts->setParameter(texts, index, storedFromUnits(kParameterFacts[index], value));
        dispatch(texts, effGetParamDisplay, index, 0, shown);
        dispatch(texts, effGetParamLabel, index, 0, label);
    }
    char text[sizeof shown + sizeof label + 1] = {};
    std::strcpy(text, shown);
    if (endsWithDigit(shown) && label[0] != 0) {
        std::strcat(text, " ");
        std::strcat(text, label);
    }
    const std::size_t length = std::strlen(text) < size - 1 ? std::strlen(text) : size - 1;
    std::memcpy(display, text, length);
    display[length] = 0;
    return true;
}

// The bypass's texts: value_to_text's "On" and "Off", and 1 and 0, in any case.
bool bypassFromText(const char* text, double* value) {
    const char* kWords[] = {"off", "0", "on", "1"};
    for (int w = 0; w < 4; ++w) {
        const char* word = kWords[w];
        std::size_t i = 0;
        while (word[i] != 0 && (text[i] | 0x20) == word[i]) {
            ++i;
        }
        if (word[i] == 0 && text[i] == 0) {
            *value = w < 2 ? 0.0 : 1.0;
            return true;
        }
    }
    return false;
}

// [main]: what `envfilter --set` takes, in the parameter's units (unit_text.h).
bool ENVCLAP_ABI textToValue(const clapabi::Plugin*, clapabi::Id id, const char* display,
                             double* value) {
    if (id == kBypassId && display != nullptr && value != nullptr) {
        return bypassFromText(display, value);
    }
    float units = 0.0f;
    if (!isParameter(id) || value == nullptr ||
        !envclap::unitsFromText(kParameterFacts[id], display, static_cast<std::size_t>(-1),
                                units)) {
        return false;
    }
    *value = units;
    return true;
}

// [audio] while active and not processing, [main] while inactive; never beside process():
// each parameter event, in order.
void ENVCLAP_ABI flushParams(const clapabi::Plugin* plugin, const clapabi::InputEvents* events,
                             const clapabi::OutputEvents*) {
    Instance& instance = instanceOf(plugin);
    if (instance.record == nullptr) {
        return;
    }
    const std::uint32_t count = eventCount(events);
    for (std::uint32_t e = 0; e < count; ++e) {
        if (const clapabi::EventParamValue* change = parameterEvent(events->get(events, e))) {
            applyValue(instance, change->param_id, change->value);
        }
    }
}

const clapabi::PluginParams kParams = {paramCount,  paramInfo,   paramValue,
                                       valueToText, textToValue, flushParams};

// ---- state

// [main]: the four programs, the current one's values as they stand now, and the bypass.
bool ENVCLAP_ABI saveState(const clapabi::Plugin* plugin, const clapabi::OutputStream* stream) {
    Instance& instance = instanceOf(plugin);
    if (instance.record == nullptr || stream == nullptr || stream->write == nullptr ||
        !onMainThread(instance)) {
        return false;
    }
    AEffect* record = instance.record;
    envclap::PluginStateData state = instance.bank;
    const VstIntPtr current = dispatch(record, effGetProgram);
    if (current < 0 || current >= static_cast<VstIntPtr>(envclap::kStatePrograms)) {
        return false;
    }
    state.currentProgram = static_cast<std::uint32_t>(current);
    state.bypassed = instance.bypassed;
    envclap::StateProgram& program = state.programs[current];
    char name[64] = {};
    dispatch(record, effGetProgramName, 0, 0, name);
    std::memset(program.name, 0, sizeof program.name);
    std::memcpy(program.name, name, envclap::kStateNameSize - 1);
    for (std::int32_t i = 0; i < kParameterCount; ++i) {
        program.values[i] = record->getParameter(record, i);
    }
    unsigned char bytes[envclap::kStateSize];
    envclap::encodeState(state, bytes);
    for (std::size_t done = 0; done < sizeof bytes;) {
        const std::int64_t wrote = stream->write(stream, bytes + done, sizeof bytes - done);
        if (wrote <= 0 || static_cast<std::uint64_t>(wrote) > sizeof bytes - done) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// [main]: a state saved by save(), read whole before anything changes; anything else gives false
// and leaves the instance as it was. The current program is selected (which clears the filter),
// named and set; the host is told that the values changed.
bool ENVCLAP_ABI loadState(const clapabi::Plugin* plugin, const clapabi::InputStream* stream) {
    Instance& instance = instanceOf(plugin);
    if (instance.record == nullptr || stream == nullptr || stream->read == nullptr ||
        !onMainThread(instance)) {
        return false;
    }
    // One byte more than the format's size, to tell a longer stream from one of the right size.
    unsigned char bytes[envclap::kStateSize + 1];
    std::size_t size = 0;
    while (size < sizeof bytes) {
        const std::int64_t read = stream->read(stream, bytes + size, sizeof bytes - size);
        if (read < 0 || static_cast<std::uint64_t>(read) > sizeof bytes - size) {
            return false;
        }
        if (read == 0) {
            break;
        }
        size += static_cast<std::size_t>(read);
    }
    envclap::PluginStateData state;
    if (!envclap::decodeState(bytes, size, state)) {
        return false;
    }
    instance.bank = state;
    instance.bypassed = state.bypassed;
    AEffect* record = instance.record;
    const std::uint32_t current = state.currentProgram;
    dispatch(record, effSetProgram, 0, static_cast<VstIntPtr>(current));
    dispatch(record, effSetProgramName, 0, 0, state.programs[current].name);
    for (const ParameterFacts& facts : kParameterFacts) {
        const float value = state.programs[current].values[facts.index];
        record->setParameter(record, facts.index, value);
        instance.applied[facts.index] = unitsInForce(facts, value);
    }
    const clapabi::HostParams* params = instance.hostParams;
    if (params != nullptr && params->rescan != nullptr) {
        params->rescan(instance.host, clapabi::kParamRescanValues);
    }
    return true;
}

const clapabi::PluginState kState = {saveState, loadState};

// ---- latency: none

// [main]
std::uint32_t ENVCLAP_ABI latency(const clapabi::Plugin*) { return 0; }

const clapabi::PluginLatency kLatency = {latency};

// [any]: the extensions above, static.
const void* ENVCLAP_ABI extension(const clapabi::Plugin*, const char* id) {
    if (id == nullptr) {
        return nullptr;
    }
    if (std::strcmp(id, clapabi::kExtAudioPorts) == 0) {
        return &kAudioPorts;
    }
    if (std::strcmp(id, clapabi::kExtParams) == 0) {
        return &kParams;
    }
    if (std::strcmp(id, clapabi::kExtState) == 0) {
        return &kState;
    }
    if (std::strcmp(id, clapabi::kExtLatency) == 0) {
        return &kLatency;
    }
    return nullptr;
}

// ---- the factory and the entry

const char* const kFeatures[] = {"audio-effect", "filter", "stereo", nullptr};

const clapabi::PluginDescriptor kDescriptor = {
    clapabi::kVersion,
    ENVFILTER_CLAP_ID,
    "EnvelopeFilter",
    "EnvelopeFilter",
    "",
    "",
    "",
    ENVFILTER_VERSION,
    "An envelope-controlled resonant low-pass filter",
    kFeatures,
};

// [any]
std::uint32_t ENVCLAP_ABI pluginCount(const clapabi::PluginFactory*) { return 1; }

// [any]
const clapabi::PluginDescriptor* ENVCLAP_ABI pluginDescriptor(const clapabi::PluginFactory*,
                                                              std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

// [main]: a new instance, before its init; null for another id or a host of another major version.
const clapabi::Plugin* ENVCLAP_ABI createPlugin(const clapabi::PluginFactory*,
                                                const clapabi::Host* host, const char* id) {
    if (host == nullptr || !clapabi::isCompatible(host->clap_version) || id == nullptr ||
        std::strcmp(id, ENVFILTER_CLAP_ID) != 0) {
        return nullptr;
    }
    Instance* instance = new (std::nothrow) Instance;
    if (instance == nullptr) {
        return nullptr;
    }
    instance->host = host;
    instance->plugin = {&kDescriptor, instance,        init,           destroy, activate,
                        deactivate,   startProcessing, stopProcessing, reset,   process,
                        extension,    onMainThreadCall};
    return &instance->plugin;
}

const clapabi::PluginFactory kFactory = {pluginCount, pluginDescriptor, createPlugin};

// [any], once before anything else: nothing to set up.
bool ENVCLAP_ABI entryInit(const char*) { return true; }

// [any], once after everything else.
void ENVCLAP_ABI entryDeinit() {}

// [any]
const void* ENVCLAP_ABI factory(const char* id) {
    return id != nullptr && std::strcmp(id, clapabi::kPluginFactoryId) == 0 ? &kFactory : nullptr;
}

}  // namespace

#if defined(_WIN32)
#define ENVFILTER_CLAP_EXPORT __declspec(dllexport)
#else
#define ENVFILTER_CLAP_EXPORT __attribute__((visibility("default")))
#endif

// The library's one export: data, which hosts read after loading the library.
extern "C" ENVFILTER_CLAP_EXPORT const clapabi::PluginEntry clap_entry = {
    clapabi::kVersion, entryInit, entryDeinit, factory};
