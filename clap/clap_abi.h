// The CLAP 1.2 ABI, as far as this plug-in and its test host use it: the entry, the plug-in
// factory, the plug-in and host records, processing, parameter events, and the audio-ports,
// params, state and latency extensions, with the host extensions the plug-in asks for. Written
// from the published standard's structures, identifiers and calling rules; plain C layouts with
// natural alignment, every function with the standard's calling convention (cdecl on Windows).
//
// Threads, as the standard names them: [main] is the host's main thread; [audio] is the thread
// that calls process(), one at a time (the host may change it between calls); [any] is any host
// thread.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define ENVCLAP_ABI __cdecl
#else
#define ENVCLAP_ABI
#endif

namespace clapabi {

using Id = std::uint32_t;
constexpr Id kInvalidId = 0xFFFFFFFFu;

constexpr std::uint32_t kNameSize = 256;
constexpr std::uint32_t kPathSize = 1024;

struct Version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};
// The version this plug-in is written to; a host of major version 1 or later can load it.
constexpr Version kVersion = {1, 2, 0};
constexpr bool isCompatible(const Version& version) { return version.major >= 1; }

struct Host;
struct Plugin;
struct Process;
struct InputEvents;
struct OutputEvents;

// The library's one export, `clap_entry`: data, not a function. init once before anything
// else, deinit once after everything; get_factory [any] after init.
struct PluginEntry {
    Version clap_version;
    bool(ENVCLAP_ABI* init)(const char* pluginPath);
    void(ENVCLAP_ABI* deinit)();
    const void*(ENVCLAP_ABI* get_factory)(const char* factoryId);
};

constexpr const char* kPluginFactoryId = "clap.plugin-factory";

struct PluginDescriptor {
    Version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // ends with a null pointer
};

// [any] for the count and descriptors; create_plugin [main].
struct PluginFactory {
    std::uint32_t(ENVCLAP_ABI* get_plugin_count)(const PluginFactory* factory);
    const PluginDescriptor*(ENVCLAP_ABI* get_plugin_descriptor)(const PluginFactory* factory,
                                                                std::uint32_t index);
    const Plugin*(ENVCLAP_ABI* create_plugin)(const PluginFactory* factory, const Host* host,
                                              const char* pluginId);
};

struct Host {
    Version clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(ENVCLAP_ABI* get_extension)(const Host* host, const char* extensionId);
    void(ENVCLAP_ABI* request_restart)(const Host* host);
    void(ENVCLAP_ABI* request_process)(const Host* host);
    void(ENVCLAP_ABI* request_callback)(const Host* host);
};

enum ProcessStatus : std::int32_t {
    kProcessError = 0,
    kProcessContinue = 1,
    kProcessContinueIfNotQuiet = 2,
    kProcessTail = 3,
    kProcessSleep = 4,
};

// init, destroy, activate, deactivate, get_extension and on_main_thread [main]; start_processing,
// stop_processing, reset and process [audio], between activate and deactivate.
struct Plugin {
    const PluginDescriptor* desc;
    void* plugin_data;
    bool(ENVCLAP_ABI* init)(const Plugin* plugin);
    void(ENVCLAP_ABI* destroy)(const Plugin* plugin);
    bool(ENVCLAP_ABI* activate)(const Plugin* plugin, double sampleRate,
                                std::uint32_t minFramesCount, std::uint32_t maxFramesCount);
    void(ENVCLAP_ABI* deactivate)(const Plugin* plugin);
    bool(ENVCLAP_ABI* start_processing)(const Plugin* plugin);
    void(ENVCLAP_ABI* stop_processing)(const Plugin* plugin);
    void(ENVCLAP_ABI* reset)(const Plugin* plugin);
    std::int32_t(ENVCLAP_ABI* process)(const Plugin* plugin, const Process* process);
    const void*(ENVCLAP_ABI* get_extension)(const Plugin* plugin, const char* id);
    void(ENVCLAP_ABI* on_main_thread)(const Plugin* plugin);
};

struct AudioBuffer {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    std::uint64_t constant_mask;
};

struct EventTransport;

struct Process {
    std::int64_t steady_time;
    std::uint32_t frames_count;
    const EventTransport* transport;
    const AudioBuffer* audio_inputs;
    AudioBuffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const InputEvents* in_events;
    const OutputEvents* out_events;
};

// Every event begins with its header; `time` is the sample frame within the block.
struct EventHeader {
    std::uint32_t size;  // of the whole event, header included
    std::uint32_t time;
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};

constexpr std::uint16_t kCoreEventSpace = 0;
constexpr std::uint16_t kEventParamValue = 5;

struct EventParamValue {
    EventHeader header;
    Id param_id;
    void* cookie;
    std::int32_t note_id;  // -1 for every note, as the port, channel and key below
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;  // in the parameter's own units
};

struct InputEvents {
    void* ctx;
    std::uint32_t(ENVCLAP_ABI* size)(const InputEvents* list);
    const EventHeader*(ENVCLAP_ABI* get)(const InputEvents* list, std::uint32_t index);
};

struct OutputEvents {
    void* ctx;
    bool(ENVCLAP_ABI* try_push)(const OutputEvents* list, const EventHeader* event);
};

// Extension audio-ports: [main].
constexpr const char* kExtAudioPorts = "clap.audio-ports";
constexpr const char* kPortStereo = "stereo";
constexpr std::uint32_t kAudioPortIsMain = 1u << 0;

struct AudioPortInfo {
    Id id;
    char name[kNameSize];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;
    Id in_place_pair;
};

struct PluginAudioPorts {
    std::uint32_t(ENVCLAP_ABI* count)(const Plugin* plugin, bool isInput);
    bool(ENVCLAP_ABI* get)(const Plugin* plugin, std::uint32_t index, bool isInput,
                           AudioPortInfo* info);
};

// Extension params: [main], but flush, which runs [audio] while active (never beside process)
// and [main] while inactive.
constexpr const char* kExtParams = "clap.params";
constexpr std::uint32_t kParamIsStepped = 1u << 0;
constexpr std::uint32_t kParamIsBypass = 1u << 4;
constexpr std::uint32_t kParamIsAutomatable = 1u << 5;

struct ParamInfo {
    Id id;
    std::uint32_t flags;
    void* cookie;
    char name[kNameSize];
    char module[kPathSize];
    double min_value;
    double max_value;
    double default_value;
};

struct PluginParams {
    std::uint32_t(ENVCLAP_ABI* count)(const Plugin* plugin);
    bool(ENVCLAP_ABI* get_info)(const Plugin* plugin, std::uint32_t paramIndex, ParamInfo* info);
    bool(ENVCLAP_ABI* get_value)(const Plugin* plugin, Id paramId, double* value);
    bool(ENVCLAP_ABI* value_to_text)(const Plugin* plugin, Id paramId, double value, char* display,
                                     std::uint32_t size);
    bool(ENVCLAP_ABI* text_to_value)(const Plugin* plugin, Id paramId, const char* display,
                                     double* value);
    void(ENVCLAP_ABI* flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

// The host's side of params: rescan and clear [main], request_flush [any but audio].
constexpr std::uint32_t kParamRescanValues = 1u << 0;

struct HostParams {
    void(ENVCLAP_ABI* rescan)(const Host* host, std::uint32_t flags);
    void(ENVCLAP_ABI* clear)(const Host* host, Id paramId, std::uint32_t flags);
    void(ENVCLAP_ABI* request_flush)(const Host* host);
};

// Extension state: [main]. A stream may move fewer bytes than asked; a negative count is an
// error, and 0 from read is the end of the stream.
constexpr const char* kExtState = "clap.state";

struct InputStream {
    void* ctx;
    std::int64_t(ENVCLAP_ABI* read)(const InputStream* stream, void* buffer, std::uint64_t size);
};

struct OutputStream {
    void* ctx;
    std::int64_t(ENVCLAP_ABI* write)(const OutputStream* stream, const void* buffer,
                                     std::uint64_t size);
};

struct PluginState {
    bool(ENVCLAP_ABI* save)(const Plugin* plugin, const OutputStream* stream);
    bool(ENVCLAP_ABI* load)(const Plugin* plugin, const InputStream* stream);
};

// Extension latency: [main], while active.
constexpr const char* kExtLatency = "clap.latency";

struct PluginLatency {
    std::uint32_t(ENVCLAP_ABI* get)(const Plugin* plugin);
};

// The host's thread-check extension: [any].
constexpr const char* kExtThreadCheck = "clap.thread-check";

struct HostThreadCheck {
    bool(ENVCLAP_ABI* is_main_thread)(const Host* host);
    bool(ENVCLAP_ABI* is_audio_thread)(const Host* host);
};

}  // namespace clapabi
