// A stretch of audio as the effect saw it.
#pragma once

#include <cstdint>
#include <functional>

namespace envcli {

// The effect's two inputs and two outputs over `frames` frames. A mono file feeds its one channel
// to both inputs, so inLeft and inRight then hold the same samples.
struct StereoChunk {
    const float* inLeft;
    const float* inRight;
    const float* outLeft;
    const float* outRight;
    std::int64_t frames;
};
using ChunkObserver = std::function<void(const StereoChunk&)>;

}  // namespace envcli
