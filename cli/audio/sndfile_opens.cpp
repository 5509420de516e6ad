// Every libsndfile open of the tool, under one lock, with the error it leaves.
#include "cli/audio/sndfile_opens.h"

#include <mutex>

namespace envcli {

namespace {

std::mutex& openLock() {
    // Made on first use, which C++ keeps to one thread, so it is ready however early an open
    // comes.
    static std::mutex lock;
    return lock;
}

}  // namespace

SNDFILE* openSndfile(const std::string& path, int fd, int mode, SF_INFO& info,
                     SndfileOpenError* error) {
    std::lock_guard<std::mutex> lock(openLock());
    SNDFILE* file =
        fd >= 0 ? sf_open_fd(fd, mode, &info, SF_FALSE) : sf_open(path.c_str(), mode, &info);
    if (file == nullptr && error != nullptr) {
        error->code = sf_error(nullptr);
        error->reason = sf_strerror(nullptr);
    }
    return file;
}

SNDFILE* openSndfileVirtual(SF_VIRTUAL_IO& io, int mode, SF_INFO& info, void* user) {
    std::lock_guard<std::mutex> lock(openLock());
    return sf_open_virtual(&io, mode, &info, user);
}

}  // namespace envcli
