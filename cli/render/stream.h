// Streaming a sound file through the effect: read, processed and written a chunk at a time, on
// three threads, so memory stays the same whatever the file's length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/audio/stereo_chunk.h"

namespace envcli {

class EffectSession;
class SoundReader;
class SoundWriter;

struct StreamSettings {
    std::int32_t blockSize = 512;
    // Non-float encodings cannot hold NaN or infinities: NaN is written as 0, an infinity as
    // full scale.
    bool tameNonFinite = false;
    float wet = 1.0f;  // --mix: output = dry * (1 - wet) + wet-signal * wet
};

struct StreamCounts {
    std::int64_t inputNonFinite;     // input samples that were NaN or infinite
    std::int64_t outputNonFinite;    // output samples, after --mix, that were
    std::int64_t raisedToFullScale;  // infinities among them written as +1 (and so clipped)
};

// Feeds the whole of `in` through the effect in blocks of `blockSize` frames (the last one
// shorter) with processReplacing, and writes the outputs to `out`: both channels for a stereo
// file, the left output for a mono one. `observer` (may be empty) sees every chunk as written.
StreamCounts renderStream(EffectSession& session, SoundReader& in, SoundWriter& out,
                          const StreamSettings& settings, const ChunkObserver& observer);

// --mix: `wet` 1 gives the effect's output and 0 the input, bit for bit; between them
// dry * (1 - wet) + wetSignal * wet, in float.
void mixInto(float* wetSignal, const float* dry, std::size_t dryStride, std::size_t frames,
             float wet);

// Frames the tool reads and writes at a time: whole blocks, near 8192 frames.
std::int64_t chunkFramesFor(std::int32_t blockSize);

}  // namespace envcli
