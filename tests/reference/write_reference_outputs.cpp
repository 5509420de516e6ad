// Writes the reference outputs: every reference run rendered through the built library, one file
// per run, into the folder given (this one):
//
//   build/tests/reference/write_reference_outputs tests/reference
//
// Run it from the x86-64 build only, and only when a change of the engine or the parameter
// mapping is meant to change what the plug-in sounds like; commit the files with that change.
#include <cstdio>
#include <string>

#include "host/plugin_instance.h"
#include "tests/reference/reference_runs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    auto library = envhost::PluginLibrary::open(ENVFILTER_PLUGIN_PATH, &error);
    if (!library) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (const envtest::ReferenceRun& run : envtest::referenceRuns()) {
        envhost::Host host;
        auto instance = envhost::PluginInstance::create(*library, host, &error);
        if (!instance) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const auto bytes = envtest::encode(envtest::render(*instance, run));
        const std::string path = std::string(argv[1]) + "/" + envtest::referenceFileName(run);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %zu frames\n", path.c_str(), bytes.size() / 8);
    }
    return 0;
}
