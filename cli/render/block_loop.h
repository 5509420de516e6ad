// The effect's block loop: blocks in, blocks out through the session. No files and no threads:
// the loop a render runs on each chunk it reads, and a live mode would run on each buffer it is
// given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace envcli {

class EffectSession;

// The effect's two inputs and two outputs over the same frames; inputs and outputs do not
// overlap.
struct StereoBuffers {
    float* inLeft;
    float* inRight;
    float* outLeft;
    float* outRight;
};

// `frames` frames through processReplacing, in order, in blocks of `blockSize` frames (the last
// one shorter). The session must be started, with a block size of at least `blockSize`.
void processInBlocks(EffectSession& session, const StereoBuffers& buffers, std::size_t frames,
                     std::int32_t blockSize);

}  // namespace envcli
