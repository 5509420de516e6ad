// Where the plug-in library is when the user names none.
#pragma once

#include <string>

namespace envcli {

// The library built next to this executable (the build tree), else the installed layout
// PREFIX/bin/envfilter -> PREFIX/lib/vst/EnvelopeFilter.so. Gives the first that exists, or the
// one beside the tool when neither does, so that the error names a sensible place.
std::string defaultPluginPath();

// The running executable's own path.
std::string executablePath();

}  // namespace envcli
