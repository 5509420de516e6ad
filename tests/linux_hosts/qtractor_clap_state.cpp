// Writes the saved state of the CLAP plug-in at the parameter values given, in the form Qtractor
// keeps a CLAP plug-in's state in a session (its "state" config: the state's size as a
// big-endian u32, then the state compressed by zlib; base64 is left to the caller):
//
//   qtractor_clap_state PLUGIN.clap ID=VALUE... >STATE
//
// VALUE is in the parameter's display units, as a host sets it. The plug-in is loaded, made and
// set as a host does it (clap_entry, the factory's first plug-in, params flush while inactive),
// and saves its own state. Qtractor restores a CLAP plug-in from that state when it opens a
// session, not from the session's parameter list.
#include <dlfcn.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clap/clap_abi.h"
#include "tests/support/clap_quiet_host.h"

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "qtractor_clap_state: %s\n", what);
    return 1;
}

struct Events {
    std::vector<clapabi::EventParamValue> values;
    static std::uint32_t size(const clapabi::InputEvents* list) {
        return static_cast<std::uint32_t>(static_cast<Events*>(list->ctx)->values.size());
    }
    static const clapabi::EventHeader* get(const clapabi::InputEvents* list, std::uint32_t index) {
        return &static_cast<Events*>(list->ctx)->values.at(index).header;
    }
};

bool dropEvent(const clapabi::OutputEvents*, const clapabi::EventHeader*) { return true; }

std::int64_t append(const clapabi::OutputStream* stream, const void* buffer, std::uint64_t size) {
    auto& bytes = *static_cast<std::vector<unsigned char>*>(stream->ctx);
    const auto* from = static_cast<const unsigned char*>(buffer);
    bytes.insert(bytes.end(), from, from + size);
    return static_cast<std::int64_t>(size);
}

const clapabi::Host kHost = envtest::quietClapHost("qtractor_clap_state");

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return fail("usage: qtractor_clap_state PLUGIN.clap ID=VALUE...");
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const auto* entry = library != nullptr
                            ? static_cast<const clapabi::PluginEntry*>(dlsym(library, "clap_entry"))
                            : nullptr;
    if (entry == nullptr || !entry->init(argv[1])) {
        return fail("no clap_entry, or its init failed");
    }
    const auto* factory =
        static_cast<const clapabi::PluginFactory*>(entry->get_factory(clapabi::kPluginFactoryId));
    const clapabi::Plugin* plugin =
        factory != nullptr ? factory->create_plugin(factory, &kHost,
                                                    factory->get_plugin_descriptor(factory, 0)->id)
                           : nullptr;
    if (plugin == nullptr || !plugin->init(plugin)) {
        return fail("the plug-in was not made");
    }
    const auto* params = static_cast<const clapabi::PluginParams*>(
        plugin->get_extension(plugin, clapabi::kExtParams));
    const auto* state =
        static_cast<const clapabi::PluginState*>(plugin->get_extension(plugin, clapabi::kExtState));
    if (params == nullptr || state == nullptr) {
        return fail("no params or state extension");
    }

    Events events;
    for (int i = 2; i < argc; ++i) {
        const std::string setting = argv[i];
        const auto equals = setting.find('=');
        if (equals == std::string::npos) {
            return fail("a setting is ID=VALUE");
        }
        clapabi::EventParamValue event{};
        event.header = {sizeof event, 0, clapabi::kCoreEventSpace, clapabi::kEventParamValue, 0};
        event.param_id = static_cast<clapabi::Id>(std::stoul(setting.substr(0, equals)));
        event.note_id = -1;
        event.port_index = event.channel = event.key = -1;
        event.value = std::stod(setting.substr(equals + 1));
        events.values.push_back(event);
    }
    const clapabi::InputEvents in = {&events, &Events::size, &Events::get};
    const clapabi::OutputEvents out = {nullptr, &dropEvent};
    params->flush(plugin, &in, &out);

    std::vector<unsigned char> saved;
    const clapabi::OutputStream stream = {&saved, &append};
    if (!state->save(plugin, &stream)) {
        return fail("the state was not saved");
    }
    plugin->destroy(plugin);
    entry->deinit();

    uLongf packedSize = compressBound(static_cast<uLong>(saved.size()));
    std::vector<unsigned char> packed(4 + packedSize);
    const auto size = static_cast<std::uint32_t>(saved.size());
    for (int i = 0; i < 4; ++i) {
        packed[static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (24 - 8 * i));
    }
    if (compress(packed.data() + 4, &packedSize, saved.data(), static_cast<uLong>(saved.size())) !=
        Z_OK) {
        return fail("zlib failed");
    }
    packed.resize(4 + packedSize);
    return std::fwrite(packed.data(), 1, packed.size(), stdout) == packed.size() ? 0 : 1;
}
