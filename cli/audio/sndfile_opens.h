// libsndfile keeps the error of a failed open in one place for the whole process, and every open
// (a read, a write, one in memory) sets it anew. Each open, and the reading of that error after
// a failed one, holds this lock, so that each file of a parallel batch gets its own reason.
#pragma once

#include <mutex>

namespace envcli {

std::mutex& sndfileOpenLock();

}  // namespace envcli
