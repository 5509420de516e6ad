// The tool's commands, each given its parsed options. Each gives the exit status or throws
// CliError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/effect_settings.h"

namespace envcli {

struct CommonOptions {
    bool quiet = false;
};

struct RenderOptions {
    std::vector<std::string> files;  // IN OUT, or the inputs of a batch
    std::string outputDir;           // -o: a batch into this folder
    std::string encoding;            // --format
    std::string extension;           // --ext
    double wet = 1.0;                // --mix
    std::optional<double> quality;   // --quality
    std::int32_t blockSize = 512;
    std::string plotPath;
    bool force = false;
    bool noClobber = false;
    unsigned jobs = 0;  // 0: the number of cores
};

struct InfoOptions {
    bool json = false;
};

struct DemoOptions {
    std::string dir = "envfilter-demo";
};

int runRender(const RenderOptions& options, const EffectSettings& settings,
              const CommonOptions& common);
int runInfo(const InfoOptions& options, const EffectSettings& settings);
int runDemo(const DemoOptions& options, const EffectSettings& settings,
            const CommonOptions& common);

}  // namespace envcli
