// The library's entry: a host calls it once for every instance it wants.
#pragma once

#include "frame/aeffect.h"

// Exported under the name `main` (see plugin_main.cpp). Gives the new instance's record, or null
// when the host is too old to answer the version request or no memory can be had.
extern "C" AEffect* VSTCALL pluginMain(audioMasterCallback audioMaster);
