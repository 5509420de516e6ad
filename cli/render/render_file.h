// Rendering an audio file through the effect: the instance set up as a host sets one up, the
// file streamed through it (stream.h), the output and picture put in place whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/picture/plot.h"
#include "host/plugin_library.h"

namespace envcli {

class AtomicOutput;
struct EffectSettings;

struct RenderRequest {
    std::string input;
    std::string output;
    std::string encoding;   // --format, or empty for the input's
    std::string extension;  // --ext: the container when OUT's name has no extension
    std::int32_t blockSize = 512;
    float wet = 1.0f;               // --mix
    std::optional<double> quality;  // --quality, for Vorbis, Opus and MP3
    std::string plotPath;           // empty: no picture
    PlotLabels plotLabels;
    // Outputs written before the render (the presets saved) that go in place with OUT, or not.
    std::vector<AtomicOutput*> putInPlaceWith;
};

struct RenderSummary {
    std::int64_t frames;
    std::int64_t nonFinite;  // output samples that were NaN or infinite
    int channels;
    int sampleRate;
    int format;
    std::int64_t inputNonFinite;  // input samples that were
    std::string input;
    std::int64_t clipped = 0;            // output samples clipped to an integer encoding's range
    bool inputLengthMended = false;      // the input's header said no audio, and audio followed it
    bool inputCutShort = false;          // the input's header promised more audio than it held
    std::int64_t inputUnparsedTail = 0;  // bytes that are no chunks after a WAV's data chunk
};

// Progress of a render, in frames: done so far, and the input's length (-1 when unknown).
using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;

// One file: a fresh instance set up as a host sets one up (startForRender: the file's sample
// rate, the block size, the settings, processing on), the output and the picture written
// atomically and put in place together (with request.putInPlaceWith), or none of them. The
// output keeps the input's strings (title, artist...) where its container holds
// them. Throws CliError.
RenderSummary renderFile(const std::shared_ptr<envhost::PluginLibrary>& library,
                         const EffectSettings& settings, const RenderRequest& request,
                         const ProgressCallback& progress);

// The warnings of a render, a line each (none when all went as it should): an input read past
// what its header said, samples clipped (as sox counts them), non-finite samples (the input's
// told from those the effect made of finite input).
std::vector<std::string> renderWarnings(const std::string& output, const RenderSummary& summary);

}  // namespace envcli
