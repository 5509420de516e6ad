// The built plug-in library, loaded as a host loads it, with one instance made through `main`.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/plugin_instance.h"
#include "tests/support/test_paths.h"

namespace envtest {

// The library stays loaded for the whole test program, as a host keeps it.
inline const envhost::PluginLibrary& pluginLibrary() {
    static std::unique_ptr<envhost::PluginLibrary> library = [] {
        std::string error;
        auto loaded = envhost::PluginLibrary::open(pluginPath(), &error);
        if (!loaded) {
            ADD_FAILURE() << error;
            std::abort();
        }
        return loaded;
    }();
    return *library;
}

// A fresh instance per test, with its own recording host.
class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        instance = envhost::PluginInstance::create(pluginLibrary(), host, &error);
        ASSERT_NE(instance, nullptr) << error;
    }

    AEffect* record() const { return instance->record(); }

    envhost::Host host;
    std::unique_ptr<envhost::PluginInstance> instance;
};

}  // namespace envtest
