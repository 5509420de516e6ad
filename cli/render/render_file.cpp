// Rendering an audio file through the effect, from opening it to putting the output in place.
#include "cli/render/render_file.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "cli/outputs/atomic_output.h"
#include "cli/audio/audio_format.h"
#include "cli/session/effect_session.h"
#include "cli/session/effect_settings.h"
#include "cli/base/errors.h"
#include "cli/picture/plot.h"
#include "cli/picture/spectrogram.h"
#include "cli/audio/sound_file.h"
#include "cli/render/stream.h"

namespace envcli {

namespace {

// The input's length as far as it can be trusted, or -1: a pipe's header may claim far more than
// comes (a stream written with its sizes unknown claims 4 GiB), so there the audio that came is
// what counts.
std::int64_t trustedLength(const SoundReader& in) { return in.seekable() ? in.frames() : -1; }

// What OUT is written as: container and encoding, size, --quality, the input's strings. A WAV
// is sized by the input's length where that can be trusted and fits; through a pipe, a claim too
// long for a WAV makes an RF64 that becomes a WAV again if what came fits.
SoundFormat chooseOutputFormat(const RenderRequest& request, const SoundReader& in) {
    const int chosen = outputFormat(request.output, request.extension, in.format(),
                                    request.encoding, in.channels(), in.sampleRate());
    if (request.quality && !takesQuality(chosen)) {
        throw usageError(request.output + ": --quality is for Vorbis, Opus and MP3 outputs, not " +
                         describeFormat(chosen));
    }
    SizedFormat sized = widenForLength(chosen, in.frames(), in.channels());
    if (!in.seekable() && sized.format != chosen) {
        sized = widenForLength(chosen, -1, in.channels());
    }
    return SoundFormat{sized.format,    in.channels(), in.sampleRate(), sized.rf64MayBecomeWav,
                       request.quality, in.strings(),  in.carried()};
}

// What the file holds once closed: audio of unknown length went into RF64, which libsndfile
// turns into a WAV (in its extensible form) when it fits.
int writtenFormat(const SoundFormat& format, std::int64_t frames) {
    const int rest = format.format & ~SF_FORMAT_TYPEMASK;
    if (format.rf64MayBecomeWav &&
        (widenForLength(SF_FORMAT_WAV | rest, frames, format.channels).format &
         SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
        return SF_FORMAT_WAVEX | rest;
    }
    return format.format;
}

// The size of a regular file at `path`, or -1 (a stream, or none).
std::int64_t regularFileSize(const std::string& path) {
    struct stat status {};
    if (path == "-" || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    return status.st_size;
}

// An input that ended before the length its header gave, and is smaller now than when it was
// opened, was cut short while it was read: its output would be part of a file that no longer
// is, so nothing is put in place.
void refuseCutWhileRead(const SoundReader& in, std::int64_t sizeAtOpen, std::int64_t done) {
    const std::int64_t size = regularFileSize(in.path());
    if (in.frames() < 0 || done >= in.frames() || sizeAtOpen < 0 || size >= sizeAtOpen) {
        return;
    }
    throw CliError(in.path() + ": the file was cut short while it was read (" +
                   std::to_string(sizeAtOpen) + " bytes when opened, " +
                   std::to_string(std::max<std::int64_t>(size, 0)) + " at the end): read " +
                   std::to_string(done) + " of its " + std::to_string(in.frames()) +
                   " frames; nothing written");
}

bool floatEncoding(int format) {
    const int encoding = format & SF_FORMAT_SUBMASK;
    return encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
}

}  // namespace

RenderSummary renderFile(const std::shared_ptr<envhost::PluginLibrary>& library,
                         const EffectSettings& settings, const RenderRequest& request,
                         const ProgressCallback& progress) {
    SoundReader in(request.input);
    const std::int64_t sizeAtOpen = regularFileSize(request.input);
    const SoundFormat format = chooseOutputFormat(request, in);
    if (in.frames() == 0 && !holdsEmptyAudio(format.format)) {
        throw CliError(emptyAudioRefusal(request.output, format.format));
    }

    EffectSession session(library);
    startForRender(session, settings, static_cast<float>(in.sampleRate()), request.blockSize);

    AtomicOutput output(request.output);
    refuseUnstreamable(output, format.format);
    SoundWriter out(output.writePath(), request.output, format);

    std::unique_ptr<SignalPicture> picture;
    if (!request.plotPath.empty()) {
        picture = std::make_unique<SignalPicture>(trustedLength(in), in.sampleRate());
    }
    StreamSettings stream;
    stream.blockSize = request.blockSize;
    stream.tameNonFinite = !floatEncoding(format.format);
    stream.wet = request.wet;
    const std::int64_t total = trustedLength(in);  // -1: unknown
    std::int64_t done = 0;
    const StreamCounts counts =
        renderStream(session, in, out, stream, [&](const StereoChunk& chunk) {
            if (picture) {
                picture->add(chunk);
            }
            done += chunk.frames;
            if (progress) {
                progress(done, total);
            }
        });
    session.stop();
    refuseCutWhileRead(in, sizeAtOpen, done);
    out.close();

    // Everything written first, then all put in place, or none.
    std::vector<AtomicOutput*> outputs = {&output};
    outputs.insert(outputs.end(), request.putInPlaceWith.begin(), request.putInPlaceWith.end());
    std::unique_ptr<AtomicOutput> plot;
    if (picture) {
        picture->finish();
        plot = std::make_unique<AtomicOutput>(request.plotPath);
        writePlot(*picture, request.plotLabels, *plot);
        outputs.push_back(plot.get());
    }
    commitTogether(outputs);
    return RenderSummary{done,
                         counts.outputNonFinite,
                         in.channels(),
                         in.sampleRate(),
                         writtenFormat(format, done),
                         counts.inputNonFinite,
                         request.input,
                         out.clipped() - counts.raisedToFullScale,
                         in.lengthMended(),
                         in.cutShort(),
                         in.unparsedTail()};
}

namespace {

std::string nonFiniteWarning(const std::string& output, const RenderSummary& summary) {
    if (summary.nonFinite == 0 && summary.inputNonFinite == 0) {
        return std::string();
    }
    const std::string written = floatEncoding(summary.format)
                                    ? std::string("written as they are")
                                    : std::string("written as 0 (NaN) and full scale (infinity)");
    if (summary.inputNonFinite > 0) {
        return summary.input + ": the input holds " + std::to_string(summary.inputNonFinite) +
               " samples that are not numbers or infinite, given to the effect as they are; " +
               output + " has " + std::to_string(summary.nonFinite) + " such samples" +
               (summary.nonFinite > 0 ? ", " + written : std::string());
    }
    return output + ": the effect gave " + std::to_string(summary.nonFinite) +
           " samples that are not numbers or infinite; " + written;
}

}  // namespace

std::vector<std::string> renderWarnings(const std::string& output, const RenderSummary& summary) {
    std::vector<std::string> warnings;
    if (summary.inputLengthMended && summary.frames > 0) {
        warnings.push_back(summary.input +
                           ": the header says the file holds no audio (a "
                           "recording that was never finished?); read the " +
                           std::to_string(summary.frames) + " frames that follow it");
    }
    if (summary.inputCutShort) {
        warnings.push_back(summary.input +
                           ": the header promises more audio than the file "
                           "holds (a file cut short?); read the " +
                           std::to_string(summary.frames) + " frames that are there");
    }
    if (summary.inputUnparsedTail > 0) {
        warnings.push_back(summary.input + ": " + std::to_string(summary.inputUnparsedTail) +
                           " bytes follow the data chunk that are no chunks (sizes wrapped past "
                           "4 GiB?); read the " +
                           std::to_string(summary.frames) + " frames the header states");
    }
    if (summary.clipped > 0) {
        warnings.push_back(output + ": clipped " + std::to_string(summary.clipped) +
                           (summary.clipped == 1 ? " sample" : " samples") + " at full scale of " +
                           describeFormat(summary.format & SF_FORMAT_SUBMASK) +
                           " (--format float keeps them)");
    }
    if (const std::string nonFinite = nonFiniteWarning(output, summary); !nonFinite.empty()) {
        warnings.push_back(nonFinite);
    }
    return warnings;
}

}  // namespace envcli
