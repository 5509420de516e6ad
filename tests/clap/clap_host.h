// A small CLAP host of the tests' own: it loads the built EnvelopeFilter.clap as a CLAP host does
// (the library, then `clap_entry`, init and the plug-in factory), makes instances through the
// factory and drives them through the plug-in record and its extensions: activation, processing
// with parameter events, params and state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "clap/clap_abi.h"
#include "tests/support/clap_quiet_host.h"
#include "tests/support/test_paths.h"

#ifndef ENVFILTER_CLAP_PATH
#error "ENVFILTER_CLAP_PATH must name the built CLAP plug-in"
#endif

namespace envtest {

inline std::string clapPath() { return besideTestProgram(ENVFILTER_CLAP_PATH); }

// The entry of the loaded library. The library stays loaded, and the entry initialised, for the
// whole test program, as a host keeps it.
inline const clapabi::PluginEntry& clapEntry() {
    static const clapabi::PluginEntry* entry = [] {
        const std::string path = clapPath();
#if defined(_WIN32)
        HMODULE library = LoadLibraryA(path.c_str());
        void* found = library != nullptr
                          ? reinterpret_cast<void*>(GetProcAddress(library, "clap_entry"))
                          : nullptr;
#else
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        void* found = library != nullptr ? dlsym(library, "clap_entry") : nullptr;
#endif
        if (found == nullptr) {
            ADD_FAILURE() << "no clap_entry in " << path;
            std::abort();
        }
        const auto* loaded = static_cast<const clapabi::PluginEntry*>(found);
        if (!loaded->init(path.c_str())) {
            ADD_FAILURE() << "clap_entry.init failed";
            std::abort();
        }
        return loaded;
    }();
    return *entry;
}

inline const clapabi::PluginFactory& clapFactory() {
    const auto* factory = static_cast<const clapabi::PluginFactory*>(
        clapEntry().get_factory(clapabi::kPluginFactoryId));
    if (factory == nullptr) {
        ADD_FAILURE() << "no plug-in factory";
        std::abort();
    }
    return *factory;
}

// A list of input events, as a host hands them to process() or flush().
class EventList {
public:
    EventList() : list_{this, &EventList::size, &EventList::get} {}
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    // A parameter value event at a frame of the block, for every note, port, channel and key.
    void addValue(std::uint32_t time, clapabi::Id id, double value) {
        clapabi::EventParamValue event{};
        event.header = {sizeof event, time, clapabi::kCoreEventSpace, clapabi::kEventParamValue, 0};
        event.param_id = id;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        events_.push_back(event);
    }
    // An event as given: a test's malformed or foreign one.
    void add(const clapabi::EventParamValue& event) { events_.push_back(event); }
    void clear() { events_.clear(); }
    bool empty() const { return events_.empty(); }

    const clapabi::InputEvents* list() const { return &list_; }

private:
    static std::uint32_t ENVCLAP_ABI size(const clapabi::InputEvents* list) {
        return static_cast<std::uint32_t>(static_cast<EventList*>(list->ctx)->events_.size());
    }
    static const clapabi::EventHeader* ENVCLAP_ABI get(const clapabi::InputEvents* list,
                                                       std::uint32_t index) {
        const auto& events = static_cast<EventList*>(list->ctx)->events_;
        return index < events.size() ? &events[index].header : nullptr;
    }

    std::vector<clapabi::EventParamValue> events_;
    clapabi::InputEvents list_;
};

// A stream over bytes in memory, moving at most `step` bytes a call (0: all asked for), or
// failing each call once `failAfter` calls have moved bytes.
struct MemoryStream {
    std::vector<unsigned char> bytes;
    std::size_t position = 0;
    std::size_t step = 0;
    int failAfter = -1;
    int calls = 0;

    clapabi::InputStream input() { return {this, &MemoryStream::read}; }
    clapabi::OutputStream output() { return {this, &MemoryStream::write}; }

private:
    std::size_t allowed(std::uint64_t size) const {
        const auto asked = static_cast<std::size_t>(size);
        return step != 0 && step < asked ? step : asked;
    }
    static std::int64_t ENVCLAP_ABI read(const clapabi::InputStream* stream, void* buffer,
                                         std::uint64_t size) {
        auto& self = *static_cast<MemoryStream*>(stream->ctx);
        if (self.failAfter >= 0 && self.calls++ >= self.failAfter) {
            return -1;
        }
        std::size_t count = self.allowed(size);
        count =
            count < self.bytes.size() - self.position ? count : self.bytes.size() - self.position;
        if (count > 0) {
            std::memcpy(buffer, self.bytes.data() + self.position, count);
        }
        self.position += count;
        return static_cast<std::int64_t>(count);
    }
    static std::int64_t ENVCLAP_ABI write(const clapabi::OutputStream* stream, const void* buffer,
                                          std::uint64_t size) {
        auto& self = *static_cast<MemoryStream*>(stream->ctx);
        if (self.failAfter >= 0 && self.calls++ >= self.failAfter) {
            return -1;
        }
        const std::size_t count = self.allowed(size);
        const auto* from = static_cast<const unsigned char*>(buffer);
        self.bytes.insert(self.bytes.end(), from, from + count);
        return static_cast<std::int64_t>(count);
    }
};

// The host record the instances get: it offers no extension.
inline const clapabi::Host* testHost() {
    static const clapabi::Host host = quietClapHost("envfilter tests");
    return &host;
}

// One plug-in instance, made through the factory and initialised; destroyed with the object.
class ClapInstance {
public:
    explicit ClapInstance(bool initialise = true, const clapabi::Host* host = testHost())
        : plugin_(clapFactory().create_plugin(
              &clapFactory(), host, clapFactory().get_plugin_descriptor(&clapFactory(), 0)->id)) {
        if (plugin_ == nullptr || (initialise && !plugin_->init(plugin_))) {
            ADD_FAILURE() << "create_plugin or init failed";
            std::abort();
        }
        params_ = static_cast<const clapabi::PluginParams*>(
            plugin_->get_extension(plugin_, clapabi::kExtParams));
        state_ = static_cast<const clapabi::PluginState*>(
            plugin_->get_extension(plugin_, clapabi::kExtState));
    }
    ~ClapInstance() { plugin_->destroy(plugin_); }
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clapabi::Plugin* plugin() const { return plugin_; }
    const clapabi::PluginParams& params() const { return *params_; }

    bool activate(double rate, std::uint32_t maxFrames = 4096) {
        return plugin_->activate(plugin_, rate, 1, maxFrames);
    }
    void deactivate() { plugin_->deactivate(plugin_); }
    bool startProcessing() { return plugin_->start_processing(plugin_); }
    void stopProcessing() { plugin_->stop_processing(plugin_); }
    void reset() { plugin_->reset(plugin_); }

    // One process() call on two channels in and out, with the events given.
    std::int32_t process(float* const* inputs, float* const* outputs, std::uint32_t frames,
                         const EventList& events) {
        float* in[2] = {inputs[0], inputs[1]};
        float* out[2] = {outputs[0], outputs[1]};
        clapabi::AudioBuffer input = {in, nullptr, 2, 0, 0};
        clapabi::AudioBuffer output = {out, nullptr, 2, 0, 0};
        clapabi::Process call = {-1, frames, nullptr,       &input,    &output,
                                 1,  1,      events.list(), &kNoOutput};
        return plugin_->process(plugin_, &call);
    }

    void flush(const EventList& events) { params_->flush(plugin_, events.list(), &kNoOutput); }

    double value(clapabi::Id id) const {
        double value = -12345.0;
        EXPECT_TRUE(params_->get_value(plugin_, id, &value));
        return value;
    }

    std::vector<unsigned char> save() const {
        MemoryStream stream;
        const clapabi::OutputStream out = stream.output();
        EXPECT_TRUE(state_->save(plugin_, &out));
        return stream.bytes;
    }
    bool save(MemoryStream& stream) const {
        const clapabi::OutputStream out = stream.output();
        return state_->save(plugin_, &out);
    }
    bool load(MemoryStream& stream) {
        const clapabi::InputStream in = stream.input();
        return state_->load(plugin_, &in);
    }
    bool load(const std::vector<unsigned char>& bytes) {
        MemoryStream stream;
        stream.bytes = bytes;
        return load(stream);
    }

private:
    static inline const clapabi::OutputEvents kNoOutput = {
        nullptr, [](const clapabi::OutputEvents*, const clapabi::EventHeader*) { return false; }};

    const clapabi::Plugin* plugin_;
    const clapabi::PluginParams* params_ = nullptr;
    const clapabi::PluginState* state_ = nullptr;
};

}  // namespace envtest
