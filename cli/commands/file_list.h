// --files-from: the inputs of a batch read from a file or standard input, one name a line or, for
// names that may hold newlines, NUL-separated (find -print0).
#pragma once

#include <string>
#include <vector>

namespace envcli {

// The names in `path` (`-`: standard input), in order: separated by '\n' or, with
// `nulSeparated`, by '\0'. Empty names are left out; every other byte is kept as it stands (a
// name may hold spaces, a '\r', any byte but the separator). Throws CliError when it cannot be
// read.
std::vector<std::string> readFileList(const std::string& path, bool nulSeparated);

}  // namespace envcli
