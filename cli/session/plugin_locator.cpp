// Where the plug-in library is when the user names none.
#include "cli/session/plugin_locator.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/base/errors.h"

namespace envcli {

namespace fs = std::filesystem;

// Follows the link Linux keeps to the running binary, so the result depends on neither argv[0] nor
// the working directory; a failed read gives an empty string, not an exception.
std::string executablePath() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::string defaultPluginPath() {
    const char* const kLibrary = "EnvelopeFilter.so";
    // For /opt/x/bin/envfilter, bin is /opt/x/bin, and the second candidate becomes
    // /opt/x/lib/vst/EnvelopeFilter.so.
    fs::path bin = fs::path(executablePath()).parent_path();
    const std::vector<fs::path> candidates = {
        bin / kLibrary,                                // the build tree: beside the tool
        bin.parent_path() / "lib" / "vst" / kLibrary,  // installed: PREFIX/bin -> PREFIX/lib/vst
    };
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        // With the error_code overload, a candidate that is missing or cannot be examined counts
        // as false instead of throwing, so the search moves on to the next; symbolic links are
        // followed.
        if (fs::is_regular_file(candidate, error)) {
            return candidate.string();
        }
    }
    throw CliError("no plug-in library found: looked for " + candidates[0].string() + " and " +
                   candidates[1].string() + "; --plugin PATH names the one to load");
}

}  // namespace envcli
