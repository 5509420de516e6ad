// What `envfilter render`'s command line says, as parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace envcli {

struct RenderOptions {
    std::vector<std::string> files;  // IN OUT, or the inputs of a batch
    std::string filesFrom;           // --files-from: more inputs of a batch, listed in a file
    bool nulSeparated = false;       // -0: that list is NUL-separated
    std::string reportPath;          // --report: a JSON line for each input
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
    bool quiet = false;
};

}  // namespace envcli
