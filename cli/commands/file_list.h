// --files-from: the inputs of a batch read from a file or standard input, one name a line or, for
// names that may hold newlines, NUL-separated (find -print0), as they are needed: a list of a
// million names is never held whole.
#pragma once

#include <cstdio>
#include <string>

namespace envcli {

class FileList {
public:
    // Opens `path` (`-`: standard input). A list that is no regular file (standard input, a
    // pipe such as <(find ...)) is kept in an unnamed temporary file in TMPDIR, else /tmp, so
    // that it can be read again. Names are separated by '\n' or, with `nulSeparated`, by
    // '\0'. Throws CliError when it cannot be read.
    FileList(const std::string& path, bool nulSeparated);
    ~FileList();
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;
    FileList(FileList&& other) noexcept;
    FileList& operator=(FileList&&) = delete;

    // The next name, false at the end. Empty names are left out; every other byte is kept as it
    // stands (a name may hold spaces, a '\r', any byte but the separator). Throws CliError on a
    // read error.
    bool next(std::string& name);
    // Back to the first name.
    void rewind();
    // Another reader of the same names, from the first. Throws CliError.
    FileList reader() const;

private:
    FileList(std::FILE* file, std::string shown, bool nulSeparated);

    std::FILE* file_ = nullptr;
    std::string shown_;  // names the list in messages
    bool nulSeparated_;
    char* line_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace envcli
