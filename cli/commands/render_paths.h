// The paths a render reads and writes, checked before anything is read or written: every output
// differs from every input and from the other outputs, compared as files.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace envcli {

struct EffectSettings;

// One path the run reads or writes, as the user gave it and under the name of its option.
struct NamedPath {
    std::string path;
    std::string role;  // "OUT", "--plot"..., or "the input" for what is read
    bool output;
};

// Every path the run writes must differ from every path it reads and from every other it
// writes, compared as files (a link or another spelling of the same file is the same). OUT may
// replace its own IN with `force`; nothing else may. Throws a usage error.
void refuseSharedPaths(const std::vector<std::pair<std::string, std::string>>& inOut,
                       const std::vector<NamedPath>& others, bool force);

// The settings' files (presets, bank, plug-in; --plot and the presets saved): those read, and
// those written.
std::vector<NamedPath> settingsPaths(const EffectSettings& settings, const std::string& plotPath);

// --report's file among the paths written (standard output is checked against OUT alone).
void addReportPath(std::vector<NamedPath>& paths, const std::string& reportPath);

// Every output path checked before the render starts (see checkOutputPath).
void checkOutputs(const std::vector<NamedPath>& paths);

// Removes what runs that were killed left in `folder` (see removeLeftoverTemporaries), and says
// so on stderr.
void removeLeftoversIn(const std::string& folder);

}  // namespace envcli
