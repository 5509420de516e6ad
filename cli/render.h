// Rendering an audio file through the effect, streaming: the file is read, processed and written
// a chunk at a time, so memory stays the same whatever the file's length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cli/plot.h"
#include "cli/stereo_chunk.h"
#include "host/plugin_library.h"

namespace envcli {

class EffectSession;
class SoundReader;
class SoundWriter;
struct EffectSettings;

// Feeds the whole of `in` through the effect in blocks of `blockSize` frames (the last one
// shorter) with processReplacing, and writes the outputs to `out`: both channels for a stereo
// file, the left output for a mono one. `observer` (may be empty) sees every chunk.
//
// Gives the number of output samples that were not finite (NaN or infinite). A float file keeps
// them as they are; any other encoding cannot hold them, so with `tameNonFinite` NaN is written
// as 0 and an infinity as full scale.
std::int64_t renderStream(EffectSession& session, SoundReader& in, SoundWriter& out,
                          std::int32_t blockSize, bool tameNonFinite,
                          const ChunkObserver& observer);

struct RenderRequest {
    std::string input;
    std::string output;
    std::string container;  // --type: an extension naming OUT's container, or empty for OUT's own
    std::string encoding;  // --format, or empty for the input's
    std::int32_t blockSize = 512;
    std::string plotPath;  // empty: no picture
    PlotLabels plotLabels;
};

struct RenderSummary {
    std::int64_t frames;
    std::int64_t nonFinite;  // output samples that were NaN or infinite
    int channels;
    int sampleRate;
    int format;
};

// Progress of a render, in frames: done so far, and the input's length (-1 when unknown).
using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;

// One file: a fresh instance set up as a host sets one up (sample rate of the file, block size,
// the settings, processing on), the output and the picture written atomically. Throws CliError.
RenderSummary renderFile(const std::shared_ptr<envhost::PluginLibrary>& library,
                         const EffectSettings& settings, const RenderRequest& request,
                         const ProgressCallback& progress);

// A one-line warning about the non-finite samples of a render, or empty when there were none.
std::string nonFiniteWarning(const std::string& output, const RenderSummary& summary);

// Frames the tool reads and writes at a time: whole blocks, near 8192 frames.
std::int64_t chunkFramesFor(std::int32_t blockSize);

}  // namespace envcli
