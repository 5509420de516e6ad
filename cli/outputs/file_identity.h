// Which file a path names, so that two spellings of one file (a symbolic link, `./x`, a hard
// link, `-` for the standard streams) compare equal, whether the file exists yet or not.
#pragma once

#include <sys/types.h>

#include <string>

namespace envcli {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // for a file that does not exist yet: its name in the folder above

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && name == other.name;
    }
};

// The file `path` names: an existing one by device and inode; one to come by its folder's and
// its own name; a loop of symbolic links by the path as given. `-` is standard input (`output`
// false) or standard output (`output` true).
FileIdentity identityOf(const std::string& path, bool output);

// The path with its symbolic links followed, as far as they lead (the last one may dangle).
// Throws CliError on a loop.
std::string followLinks(const std::string& path);

}  // namespace envcli
