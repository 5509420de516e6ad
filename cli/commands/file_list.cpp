// --files-from: a batch's inputs read from a file or standard input.
#include "cli/commands/file_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/base/errors.h"
#include "cli/base/shown_text.h"

namespace envcli {

std::vector<std::string> readFileList(const std::string& path, bool nulSeparated) {
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    const std::string shown = standardInput ? "--files-from -" : shownText(path);
    if (file == nullptr) {
        throw CliError(shown + ": cannot read the list of inputs: " + std::strerror(errno));
    }
    const char separator = nulSeparated ? '\0' : '\n';
    std::vector<std::string> names;
    std::string name;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (static_cast<char>(c) != separator) {
            name += static_cast<char>(c);
        } else if (!name.empty()) {
            names.push_back(std::move(name));
            name.clear();
        }
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    if (!standardInput) {
        std::fclose(file);
    }
    if (failed) {
        throw CliError(shown + ": cannot read the list of inputs: " + std::strerror(error));
    }
    if (!name.empty()) {
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace envcli
