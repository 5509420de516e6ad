#include <gtest/gtest.h>

#include "host/plugin_instance.h"

TEST(Record, LoadsThroughMain) {
    std::string error;
    auto library = envhost::PluginLibrary::open(ENVFILTER_PLUGIN_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    envhost::Host host;
    auto instance = envhost::PluginInstance::create(*library, host, &error);
    ASSERT_NE(instance, nullptr) << error;
    EXPECT_EQ(instance->record()->uniqueID, 0x5A424E51);
}
