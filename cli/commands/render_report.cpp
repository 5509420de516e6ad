// What a render command tells the user of each file.
#include "cli/commands/render_report.h"

#include <cstdio>

#include "cli/audio/audio_format.h"
#include "cli/base/errors.h"
#include "cli/outputs/atomic_output.h"

namespace envcli {

namespace {

// A failure's message that names the file it is about: the input, when it names neither.
std::string namingTheFile(const std::string& message, const RenderRequest& request) {
    // The match is anchored at position 0 and includes the colon, so for input a.wav the message
    // "a.wav: too short" passes as it is, while "a.wave: too short" gets the prefix. An empty
    // plotPath is skipped, since it would match a message that begins with a bare colon.
    if (message.rfind(request.input + ":", 0) == 0 || message.rfind(request.output + ":", 0) == 0 ||
        (!request.plotPath.empty() && message.rfind(request.plotPath + ":", 0) == 0)) {
        return message;
    }
    return request.input + ": " + message;
}

}  // namespace

RenderSummary renderNamingTheFile(const std::shared_ptr<envhost::PluginLibrary>& library,
                                  const EffectSettings& settings, const RenderRequest& request,
                                  const ProgressCallback& progress) {
    try {
        return renderFile(library, settings, request, progress);
    } catch (const KeptByNoClobber& kept) {
        // Rethrown under its own type, so a caller can still tell a kept output from a failure;
        // the handlers below don't catch what this one throws.
        throw KeptByNoClobber(namingTheFile(kept.what(), request), kept.status());
    } catch (const CliError& failure) {
        throw CliError(namingTheFile(failure.what(), request), failure.status());
    } catch (const std::exception& failure) {
        // Other exceptions bring no status, so CliError's default applies.
        throw CliError(namingTheFile(failure.what(), request));
    }
}

std::string describe(const RenderSummary& summary) {
    char text[160];
    // The cast keeps the fraction: 66150 frames at 44100 Hz give "1.50 s". Text beyond 159
    // characters is cut off.
    std::snprintf(text, sizeof text, "%.2f s, %s, %d Hz, %s",
                  static_cast<double>(summary.frames) / summary.sampleRate,
                  summary.channels == 1 ? "mono" : "stereo", summary.sampleRate,
                  describeFormat(summary.format).c_str());
    return text;
}

}  // namespace envcli
