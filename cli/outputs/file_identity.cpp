// Which file a path names, so that two spellings of one file compare equal.
#include "cli/outputs/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cli/base/errors.h"

namespace envcli {

namespace fs = std::filesystem;

// Reduces a path to a device, inode and name. identityOf first resolves links through followLinks,
// which follows only the last component and gives a dangling link's missing target rather than
// failing.
std::string followLinks(const std::string& path) {
    fs::path current(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) {
            return current.string();
        }
        const fs::path target = fs::read_symlink(current, error);
        if (error) {
            return current.string();
        }
        // A relative target counts from the link's own folder: out/a.wav pointing to b.wav gives
        // out/b.wav.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw CliError(path + ": too many levels of symbolic links");
}

FileIdentity identityOf(const std::string& path, bool output) {
    struct stat status {};
    if (path == "-") {
        // Standard output redirected to a file thus equals that file's path.
        if (::fstat(output ? STDOUT_FILENO : STDIN_FILENO, &status) == 0) {
            return {status.st_dev, status.st_ino, {}};
        }
        return {0, 0, output ? "-stdout" : "-stdin"};
    }
    fs::path followed;
    try {
        followed = followLinks(path);
    } catch (const CliError&) {
        return {0, 0, path};  // a loop is no file: it fails when it is opened
    }
    if (::stat(followed.c_str(), &status) == 0) {
        return {status.st_dev, status.st_ino, {}};
    }
    // Not there yet: the folder's inode plus the file name, so x.wav and ./x.wav still match.
    const fs::path folder = followed.parent_path().empty() ? fs::path(".") : followed.parent_path();
    if (::stat(folder.c_str(), &status) == 0) {
        return {status.st_dev, status.st_ino, followed.filename().string()};
    }
    std::error_code error;
    // No folder either, so only the normalized absolute path is left to compare.
    return {0, 0, fs::weakly_canonical(fs::absolute(followed, error), error).string()};
}

}  // namespace envcli
