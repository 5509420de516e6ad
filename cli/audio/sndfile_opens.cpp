#include "cli/audio/sndfile_opens.h"

namespace envcli {

std::mutex& sndfileOpenLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace envcli
