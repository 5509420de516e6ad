// The paths a render reads and writes, checked before anything is read or written.
#include "cli/commands/render_paths.h"

#include <cstdio>
#include <map>
#include <tuple>

#include "cli/base/errors.h"
#include "cli/base/shown_text.h"
#include "cli/outputs/atomic_output.h"
#include "cli/outputs/file_identity.h"
#include "cli/session/effect_settings.h"

namespace envcli {

// Every path the run writes must differ from every path it reads and from every other it
// writes, compared as files (a link or another spelling of the same file is the same), before
// anything is read or written. OUT may replace its own IN with --force; nothing else may.
void refuseSharedPaths(const std::vector<std::pair<std::string, std::string>>& inOut,
                       const std::vector<NamedPath>& others, bool force) {
    using Key = std::tuple<dev_t, ino_t, std::string>;
    auto keyOf = [](const std::string& path, bool output) {
        const FileIdentity identity = identityOf(path, output);
        return Key{identity.device, identity.inode, identity.name};
    };
    // Standard input can be read by one reader only.
    const NamedPath* standardInput = nullptr;
    auto readsStandardInput = [&](const NamedPath& read) {
        if (!isStandardStream(read.path)) {
            return;
        }
        if (standardInput != nullptr) {
            throw usageError("- (" + read.role + "): standard input is read by " +
                             standardInput->role + " already; give one of them a file");
        }
        standardInput = &read;
    };
    std::vector<NamedPath> reads;
    for (const auto& [in, out] : inOut) {
        reads.push_back(NamedPath{in, "IN", false});
    }
    for (const NamedPath& other : others) {
        if (!other.output) {
            reads.push_back(other);
        }
    }
    for (const NamedPath& read : reads) {
        readsStandardInput(read);
    }

    std::map<Key, NamedPath> seen;  // the first path of each file: inputs, then outputs
    for (const auto& [in, out] : inOut) {
        seen.emplace(keyOf(in, false), NamedPath{in, "the input", false});
    }
    for (const NamedPath& other : others) {
        if (!other.output) {
            seen.emplace(keyOf(other.path, false), other);
        }
    }
    auto claim = [&](const NamedPath& output, const std::string* ownInput) {
        const Key key = keyOf(output.path, true);
        const auto [at, fresh] = seen.emplace(key, output);
        if (fresh) {
            return;
        }
        const NamedPath& earlier = at->second;
        const bool replacesOwnInput = ownInput != nullptr && keyOf(*ownInput, false) == key;
        if (replacesOwnInput && force) {
            return;
        }
        const std::string what =
            output.role == "OUT" ? output.path : output.path + " (" + output.role + ")";
        if (replacesOwnInput) {
            throw usageError(what +
                             ": is the input itself; give another output name (or "
                             "--force to replace the input)");
        }
        if (!earlier.output) {
            throw usageError(what + ": is " +
                             (earlier.role == "the input"
                                  ? "the input " + earlier.path
                                  : earlier.path + ", read by " + earlier.role) +
                             "; give it another name");
        }
        throw usageError(what + ": is also " + earlier.role +
                         "; each output needs a name of its own");
    };
    for (const auto& [in, out] : inOut) {
        claim(NamedPath{out, "OUT", true}, &in);
    }
    for (const NamedPath& other : others) {
        if (other.output) {
            claim(other, nullptr);
        }
    }
}

// The settings' files: those read, and those written.
std::vector<NamedPath> settingsPaths(const EffectSettings& settings, const std::string& plotPath) {
    std::vector<NamedPath> paths;
    const std::pair<const std::string*, const char*> read[] = {{&settings.presetPath, "--preset"},
                                                               {&settings.bankPath, "--bank"},
                                                               {&settings.pluginPath, "--plugin"}};
    for (const auto& [path, role] : read) {
        if (!path->empty()) {
            paths.push_back({*path, role, false});
        }
    }
    const std::pair<const std::string*, const char*> written[] = {
        {&plotPath, "--plot"},
        {&settings.savePresetPath, "--save-preset"},
        {&settings.saveBankPath, "--save-bank"}};
    for (const auto& [path, role] : written) {
        if (!path->empty()) {
            paths.push_back({*path, role, true});
        }
    }
    return paths;
}

void addReportPath(std::vector<NamedPath>& paths, const std::string& reportPath) {
    // A report on standard output adds no entry, so the checks made from this list do not see it.
    if (!reportPath.empty() && !isStandardStream(reportPath)) {
        paths.push_back({reportPath, "--report", true});
    }
}

void removeLeftoversIn(const std::string& folder) {
    const std::size_t removed = removeLeftoverTemporaries(folder);
    if (removed > 0) {
        std::fprintf(stderr,
                     "envfilter: warning: %s: removed %zu unfinished temporary %s that runs "
                     "which were killed left behind\n",
                     escapedText(folder).c_str(), removed, removed == 1 ? "file" : "files");
    }
}

// Every output path checked before the render starts (see checkOutputPath).
void checkOutputs(const std::vector<NamedPath>& paths) {
    // Stops at the first output that is refused, for instance one whose folder does not exist;
    // reads are passed over.
    for (const NamedPath& named : paths) {
        if (named.output) {
            checkOutputPath(named.path);
        }
    }
}

}  // namespace envcli
