// Drives instances of the built CLAP plug-in as a careless CLAP host would, with a sequence of
// calls that the fuzzer chooses: activate at any rate and deactivate in any order, process()
// with blocks of any length, in place and not, with parameter events of any id, time, size and
// value (in any order), flush, reset, states of any bytes through streams that move any number
// of bytes a call, and texts both ways with any capacity.
//
// What must hold: a refused state leaves the saved state as it was; a value that text_to_value
// gives lies in its parameter's range; a text that value_to_text makes ends within its capacity.
// AddressSanitizer and UBSan watch everything else.
#include <dlfcn.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "clap/clap_abi.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/clap_quiet_host.h"

#ifndef ENVFILTER_CLAP_PATH
#error "ENVFILTER_CLAP_PATH must name the built CLAP plug-in"
#endif

// Loads the plug-in and fetches its factory once for the whole process; after that each fuzzer
// input gets a fresh instance, a run of calls decoded from its bytes, and a teardown. Events and
// Stream play the host's side of the C interface, with static functions that find their object
// through the `ctx` pointer. The instance carries its state from one call to the next within an
// input, while only the library, the factory and the host record outlive it.
const char envfuzz::kFuzzerName[] = "clap_fuzzer";

namespace {

using envfuzz::check;

// Both the size of every audio buffer and the largest block promised to activate, so no block may
// be drawn longer than this.
constexpr std::uint32_t kMaxFrames = 2048;
constexpr int kMaxCalls = 64;
constexpr std::uint32_t kIds = 8;  // the seven and one that is no parameter's

// Set in LLVMFuzzerInitialize, before the first input, and only read afterwards.
const clapabi::PluginFactory* factory = nullptr;

const clapabi::Host kHost = envtest::quietClapHost("clap_fuzzer");

// An event list as the plug-in sees it. `list` holds the address of its own object, so a copy's
// list would still point at the original: pass it by address and do not copy it.
struct Events {
    std::vector<clapabi::EventParamValue> events;
    clapabi::InputEvents list{this, &Events::size, &Events::get};
    static std::uint32_t size(const clapabi::InputEvents* list) {
        return static_cast<std::uint32_t>(static_cast<Events*>(list->ctx)->events.size());
    }
    static const clapabi::EventHeader* get(const clapabi::InputEvents* list, std::uint32_t i) {
        auto& events = static_cast<Events*>(list->ctx)->events;
        // Null past the end. The pointer leads into the vector, so it holds only until the events
        // are next changed.
        return i < events.size() ? &events[i].header : nullptr;
    }
};

// A byte stream for both directions. `position` never passes the end of `bytes`, which keeps the
// subtraction in read from wrapping; `step` caps one read, with 0 for no cap.
struct Stream {
    std::vector<unsigned char> bytes;
    std::size_t position = 0;
    std::size_t step = 0;
    static std::int64_t read(const clapabi::InputStream* stream, void* buffer, std::uint64_t size) {
        auto& self = *static_cast<Stream*>(stream->ctx);
        std::size_t count = static_cast<std::size_t>(size);
        // The smallest of the request, the step and what is left. With 10 bytes, step 3 and
        // requests of 16, the reads give 3, 3, 3, 1 and then 0, the end of the stream.
        count = self.step != 0 && self.step < count ? self.step : count;
        count =
            count < self.bytes.size() - self.position ? count : self.bytes.size() - self.position;
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (count > 0) {
            std::memcpy(buffer, self.bytes.data() + self.position, count);
        }
        self.position += count;
        return static_cast<std::int64_t>(count);
    }
    // Takes everything offered in one call; `step` limits reading only.
    static std::int64_t write(const clapabi::OutputStream* stream, const void* buffer,
                              std::uint64_t size) {
        auto& self = *static_cast<Stream*>(stream->ctx);
        const auto* from = static_cast<const unsigned char*>(buffer);
        self.bytes.insert(self.bytes.end(), from, from + size);
        return static_cast<std::int64_t>(size);
    }
};

// The instance's state as bytes, so that two moments can be compared. Saving has to succeed
// whatever calls came before.
std::vector<unsigned char> saved(const clapabi::Plugin* plugin, const clapabi::PluginState* state) {
    Stream stream;
    const clapabi::OutputStream out = {&stream, &Stream::write};
    check(state->save(plugin, &out), "save failed");
    return stream.bytes;
}

// Takes either a value from the table or any 64-bit pattern read as a double, which also reaches
// denormals and NaNs with odd payloads.
double consumeValue(FuzzedDataProvider& data) {
    static const double telling[] = {0.0,    -0.0,  0.5,    1.0,      2400.0,    -52.5,
                                     6000.0, 1e300, -1e300, INFINITY, -INFINITY, NAN};
    if (data.ConsumeBool()) {
        return telling[data.ConsumeIntegralInRange<std::size_t>(0, std::size(telling) - 1)];
    }
    const auto bits = data.ConsumeIntegral<std::uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// The library is never closed, since `factory` points into it. The entry's init has to succeed
// before a factory is asked for.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    void* library = dlopen(ENVFILTER_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    check(library != nullptr, "cannot load the CLAP plug-in");
    const auto* entry = static_cast<const clapabi::PluginEntry*>(dlsym(library, "clap_entry"));
    check(entry != nullptr && entry->init(ENVFILTER_CLAP_PATH), "no clap_entry");
    factory =
        static_cast<const clapabi::PluginFactory*>(entry->get_factory(clapabi::kPluginFactoryId));
    check(factory != nullptr, "no factory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const char* id = factory->get_plugin_descriptor(factory, 0)->id;
    const clapabi::Plugin* plugin = factory->create_plugin(factory, &kHost, id);
    check(plugin != nullptr, "no instance");
    // An instance that refuses init must still be destroyed, and nothing else may be called on it.
    if (!plugin->init(plugin)) {
        plugin->destroy(plugin);
        return 0;
    }
    // Extensions may be asked for only once init has succeeded.
    const auto* params = static_cast<const clapabi::PluginParams*>(
        plugin->get_extension(plugin, clapabi::kExtParams));
    const auto* state =
        static_cast<const clapabi::PluginState*>(plugin->get_extension(plugin, clapabi::kExtState));
    std::vector<float> left(kMaxFrames), right(kMaxFrames), outLeft(kMaxFrames),
        outRight(kMaxFrames);
    Events events;
    // Stops when the input is used up: from then on the provider gives only the lowest value of
    // each range, so further calls would add nothing.
    for (int call = 0; call < kMaxCalls && data.remaining_bytes() > 0; ++call) {
        switch (data.ConsumeIntegralInRange(0, 7)) {
            // The answer is ignored on purpose of the sequence: the calls that follow come whether
            // activation succeeded or not.
            case 0: plugin->activate(plugin, consumeValue(data), 1, kMaxFrames); break;
            case 1: plugin->deactivate(plugin); break;
            case 2: plugin->reset(plugin); break;
            case 3:
            // Two of the eight numbers lead here, so event and audio calls come up twice as often
            // as the others.
            case 4: {
                events.events.clear();
                const int count = data.ConsumeIntegralInRange(0, 6);
                for (int e = 0; e < count; ++e) {
                    clapabi::EventParamValue event{};
                    // The size field may claim 0 to 255 bytes, but a whole event always lies
                    // behind it.
                    event.header.size =
                        data.ConsumeBool() ? sizeof event : data.ConsumeIntegral<std::uint8_t>();
                    // Times reach past the longest block of 2048 frames and are not sorted.
                    event.header.time = data.ConsumeIntegralInRange<std::uint32_t>(0, 3000);
                    event.header.space_id =
                        data.ConsumeBool() ? 0 : data.ConsumeIntegral<std::uint16_t>();
                    event.header.type = data.ConsumeBool() ? clapabi::kEventParamValue
                                                           : data.ConsumeIntegral<std::uint16_t>();
                    event.param_id = data.ConsumeIntegralInRange<std::uint32_t>(0, kIds - 1);
                    event.value = consumeValue(data);
                    events.events.push_back(event);
                }
                const auto frames = data.ConsumeIntegralInRange<std::uint32_t>(0, kMaxFrames);
                for (std::uint32_t i = 0; i < frames; ++i) {
                    // Samples run from -1.5625 to 1.5625 (100 / 64), so the left channel goes
                    // beyond full scale.
                    left[i] = static_cast<float>(data.ConsumeIntegralInRange(-100, 100)) / 64.0f;
                    right[i] = left[i] * 0.5f;
                }
                const bool inPlace = data.ConsumeBool();
                float* in[2] = {left.data(), right.data()};
                // In place, input and output are the same memory, so a sample written too early
                // destroys input still to be read.
                float* out[2] = {inPlace ? left.data() : outLeft.data(),
                                 inPlace ? right.data() : outRight.data()};
                clapabi::AudioBuffer input = {in, nullptr, 2, 0, 0};
                clapabi::AudioBuffer output = {out, nullptr, 2, 0, 0};
                // There is no transport and no output event list: both pointers are null.
                clapabi::Process process = {0, frames, nullptr,      &input, &output,
                                            1, 1,      &events.list, nullptr};
                // The call's position decides, without using up input: even calls process audio
                // with the events, odd ones only flush them.
                if (call % 2 == 0) {
                    plugin->process(plugin, &process);
                } else {
                    params->flush(plugin, &events.list, nullptr);
                }
                break;
            }
            case 5: {
                // Taken before the load, as the reference for a refusal.
                const std::vector<unsigned char> before = saved(plugin, state);
                Stream stream;
                stream.bytes =
                    data.ConsumeBytes<unsigned char>(data.ConsumeIntegralInRange(0, 300));
                stream.step = data.ConsumeIntegralInRange<std::size_t>(0, 8);
                const clapabi::InputStream in = {&stream, &Stream::read};
                // Only a refusal is checked; a load that is accepted may change the state freely.
                if (!state->load(plugin, &in)) {
                    check(saved(plugin, state) == before, "a refused state changed the instance");
                }
                break;
            }
            case 6: {
                const auto param = data.ConsumeIntegralInRange<std::uint32_t>(0, kIds - 1);
                char text[64];
                const auto capacity = data.ConsumeIntegralInRange<std::uint32_t>(0, sizeof text);
                // Filled with a non-zero byte, so any 0 found afterwards was written by the
                // plug-in.
                std::memset(text, 'x', sizeof text);
                if (params->value_to_text(plugin, param, consumeValue(data), text, capacity)) {
                    // Success with capacity 0 fails too, as there is no room for the ending 0.
                    check(capacity > 0 && std::memchr(text, 0, capacity) != nullptr,
                          "a text past its capacity");
                }
                break;
            }
            default: {
                const auto param = data.ConsumeIntegralInRange<std::uint32_t>(0, kIds - 1);
                const std::string text = data.ConsumeRandomLengthString(80);
                double value = 0;
                if (params->text_to_value(plugin, param, text.c_str(), &value)) {
                    clapabi::ParamInfo info{};
                    // The same number serves as an id above and as an index here. Number 7 belongs
                    // to no parameter, so a text accepted for it fails at this check.
                    check(params->get_info(plugin, param, &info), "a value for no parameter");
                    // A NaN fails both comparisons and so counts as out of range.
                    check(value >= info.min_value && value <= info.max_value,
                          "a text's value out of range");
                }
                break;
            }
        }
    }
    // Runs even if the instance is not active at this point; destroy must come last.
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    return 0;
}
