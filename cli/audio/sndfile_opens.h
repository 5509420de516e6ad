// libsndfile keeps the error of a failed open in one place for the whole process, and every open
// (a read, a write, one in memory) sets it anew. Every open goes through these, which hold one
// lock across the open and the reading of that error after a failed one, so that each file of a
// parallel batch gets its own reason.
#pragma once

#include <sndfile.h>

#include <string>

namespace envcli {

// Why an open failed: libsndfile's error number and its text.
struct SndfileOpenError {
    int code = SF_ERR_NO_ERROR;
    std::string reason;
};

// The file at `path`, or the open descriptor `fd` where it is 0 or more (left open on close).
// Null on failure, with the reason in `error` when one is given.
SNDFILE* openSndfile(const std::string& path, int fd, int mode, SF_INFO& info,
                     SndfileOpenError* error = nullptr);

// A file that `io` reads and writes on `user`'s behalf. Null on failure.
SNDFILE* openSndfileVirtual(SF_VIRTUAL_IO& io, int mode, SF_INFO& info, void* user);

}  // namespace envcli
