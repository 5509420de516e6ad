#include "cli/render.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cli/atomic_output.h"
#include "cli/audio_format.h"
#include "cli/effect_session.h"
#include "cli/effect_settings.h"
#include "cli/errors.h"
#include "cli/plot.h"
#include "cli/spectrogram.h"
#include "cli/sound_file.h"

namespace envcli {

std::int64_t chunkFramesFor(std::int32_t blockSize) {
    constexpr std::int64_t kTarget = 8192;
    return blockSize * std::max<std::int64_t>(1, kTarget / blockSize);
}

void renderStream(EffectSession& session, SoundReader& in, SoundWriter& out,
                  std::int32_t blockSize, const ChunkObserver& observer) {
    const std::int64_t chunk = chunkFramesFor(blockSize);
    const int channels = in.channels();
    const auto size = static_cast<std::size_t>(chunk);
    std::vector<float> interleaved(size * static_cast<std::size_t>(channels));
    std::vector<float> inLeft(size), inRight(size), outLeft(size), outRight(size);
    envhost::PluginInstance& effect = session.instance();

    for (;;) {
        const std::int64_t frames = in.read(interleaved.data(), chunk);
        if (frames == 0) {
            break;
        }
        const auto n = static_cast<std::size_t>(frames);
        if (channels == 1) {
            std::copy_n(interleaved.data(), n, inLeft.data());
            std::copy_n(interleaved.data(), n, inRight.data());
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                inLeft[i] = interleaved[2 * i];
                inRight[i] = interleaved[2 * i + 1];
            }
        }
        std::fill_n(outLeft.data(), n, 0.0f);
        std::fill_n(outRight.data(), n, 0.0f);
        for (std::size_t start = 0; start < n; start += static_cast<std::size_t>(blockSize)) {
            const auto length = static_cast<std::int32_t>(
                std::min<std::size_t>(static_cast<std::size_t>(blockSize), n - start));
            float* inputs[2] = {inLeft.data() + start, inRight.data() + start};
            float* outputs[2] = {outLeft.data() + start, outRight.data() + start};
            effect.processReplacing(inputs, outputs, length);
        }
        if (channels == 1) {
            out.write(outLeft.data(), frames);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                interleaved[2 * i] = outLeft[i];
                interleaved[2 * i + 1] = outRight[i];
            }
            out.write(interleaved.data(), frames);
        }
        if (observer) {
            observer(StereoChunk{inLeft.data(), inRight.data(), outLeft.data(), outRight.data(),
                                 frames});
        }
    }
}

RenderSummary renderFile(const std::shared_ptr<envhost::PluginLibrary>& library,
                         const EffectSettings& settings, const RenderRequest& request,
                         const ProgressCallback& progress) {
    SoundReader in(request.input);
    const int format = outputFormat(request.output, in.format(), request.encoding, in.channels(),
                                    in.sampleRate());

    EffectSession session(library);
    session.setSampleRate(static_cast<float>(in.sampleRate()));
    session.setBlockSize(request.blockSize);
    applySettings(session, settings);
    session.start();

    AtomicOutput output(request.output);
    SoundWriter out(output.temporaryPath(), request.output, format, in.channels(),
                    in.sampleRate());

    std::unique_ptr<SignalPicture> picture;
    if (!request.plotPath.empty()) {
        picture = std::make_unique<SignalPicture>(in.frames(), in.sampleRate());
    }
    std::int64_t done = 0;
    renderStream(session, in, out, request.blockSize, [&](const StereoChunk& chunk) {
        if (picture) {
            picture->add(chunk);
        }
        done += chunk.frames;
        if (progress) {
            progress(done, in.frames());
        }
    });
    session.stop();
    out.close();

    output.commit();
    if (picture) {
        picture->finish();
        writePlot(*picture, request.plotLabels, request.plotPath);
    }
    return RenderSummary{done, in.channels(), in.sampleRate(), format};
}

}  // namespace envcli
