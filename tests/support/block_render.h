// A whole stereo signal through a plug-in in blocks, as a host's audio thread feeds it: the block
// sizes are taken in turn from a list (a 0 among them is a call of no sample frames), the last
// block holding what is left.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "tests/support/signals.h"

namespace envtest {

// Calls processBlock(blockNumber, firstFrame, inputs, outputs, frames) for each block, with
// `inputs` and `outputs` the two channels of `in` and `out` from the block's first sample frame.
template <typename ProcessBlock>
void renderInBlocks(StereoSignal& in, StereoSignal& out, const std::vector<std::size_t>& blocks,
                    ProcessBlock processBlock) {
    std::size_t done = 0;
    for (std::size_t b = 0; done < in.frames(); ++b) {
        const std::size_t n = std::min(blocks[b % blocks.size()], in.frames() - done);
        float* inputs[] = {in.left.data() + done, in.right.data() + done};
        float* outputs[] = {out.left.data() + done, out.right.data() + done};
        processBlock(b, done, inputs, outputs, n);
        done += n;
    }
}

}  // namespace envtest
