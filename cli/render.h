// Rendering an audio file through the effect, streaming: the file is read, processed and written
// a chunk at a time, so memory stays the same whatever the file's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/plot.h"
#include "cli/stereo_chunk.h"
#include "host/plugin_library.h"

namespace envcli {

class EffectSession;
class SoundReader;
class SoundWriter;
struct EffectSettings;

struct StreamSettings {
    std::int32_t blockSize = 512;
    // Non-float encodings cannot hold NaN or infinities: NaN is written as 0, an infinity as
    // full scale.
    bool tameNonFinite = false;
    float wet = 1.0f;  // --mix: output = dry * (1 - wet) + wet-signal * wet
};

struct StreamCounts {
    std::int64_t inputNonFinite;   // input samples that were NaN or infinite
    std::int64_t outputNonFinite;  // output samples, after --mix, that were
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

struct RenderRequest {
    std::string input;
    std::string output;
    std::string encoding;   // --format, or empty for the input's
    std::string extension;  // --ext: the container when OUT's name has no extension
    std::int32_t blockSize = 512;
    float wet = 1.0f;                // --mix
    std::optional<double> quality;   // --quality, for Vorbis, Opus and MP3
    std::string plotPath;  // empty: no picture
    PlotLabels plotLabels;
};

struct RenderSummary {
    std::int64_t frames;
    std::int64_t nonFinite;       // output samples that were NaN or infinite
    int channels;
    int sampleRate;
    int format;
    std::int64_t inputNonFinite;  // input samples that were
    std::string input;
};

// Progress of a render, in frames: done so far, and the input's length (-1 when unknown).
using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;

// One file: a fresh instance set up as a host sets one up (sample rate of the file, block size,
// the settings, processing on), the output and the picture written atomically. The output keeps
// the input's strings (title, artist...) where its container holds them. Throws CliError.
RenderSummary renderFile(const std::shared_ptr<envhost::PluginLibrary>& library,
                         const EffectSettings& settings, const RenderRequest& request,
                         const ProgressCallback& progress);

// A one-line warning about the non-finite samples of a render, or empty when there were none. It
// tells the input's from those the effect made of finite input.
std::string nonFiniteWarning(const std::string& output, const RenderSummary& summary);

// Frames the tool reads and writes at a time: whole blocks, near 8192 frames.
std::int64_t chunkFramesFor(std::int32_t blockSize);

}  // namespace envcli
