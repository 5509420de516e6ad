// Where the plug-in library is when the user names none.
#pragma once

#include <string>

namespace envcli {

// The library built next to this executable (the build tree), else the installed layout
// PREFIX/bin/envfilter -> PREFIX/lib/vst/EnvelopeFilter.so: the first that exists. Throws
// CliError naming both places, and --plugin, when neither does.
std::string defaultPluginPath();

// The running executable's own path.
std::string executablePath();

}  // namespace envcli
