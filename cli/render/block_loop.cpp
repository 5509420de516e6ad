// The effect's block loop: blocks in, blocks out through the session.
#include "cli/render/block_loop.h"

#include <algorithm>

#include "cli/session/effect_session.h"

namespace envcli {

// Hands the effect pointers into the caller's buffers, advanced block by block, so nothing is
// copied here; zero frames make no call, and `blockSize` must be positive, since 0 would never
// advance `start`.
void processInBlocks(EffectSession& session, const StereoBuffers& buffers, std::size_t frames,
                     std::int32_t blockSize) {
    envhost::PluginInstance& effect = session.instance();
    const auto block = static_cast<std::size_t>(blockSize);
    for (std::size_t start = 0; start < frames; start += block) {
        // 1000 frames in blocks of 512 give lengths 512 and 488.
        const auto length = static_cast<std::int32_t>(std::min(block, frames - start));
        float* inputs[2] = {buffers.inLeft + start, buffers.inRight + start};
        float* outputs[2] = {buffers.outLeft + start, buffers.outRight + start};
        effect.processReplacing(inputs, outputs, length);
    }
}

}  // namespace envcli
