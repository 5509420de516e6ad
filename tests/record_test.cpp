#include "tests/support/loaded_plugin.h"

using envtest::LoadedPlugin;

TEST_F(LoadedPlugin, RecordCarriesTheEffectsIdentity) {
    EXPECT_EQ(record()->uniqueID, 0x5A424E51);
}
