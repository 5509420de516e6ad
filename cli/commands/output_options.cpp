// The render options that say how OUT's samples are made and stored.
#include "cli/commands/output_options.h"

#include <CLI/CLI.hpp>

#include "cli/audio/audio_format.h"
#include "cli/commands/command.h"
#include "cli/commands/render_options.h"
#include "cli/render/render_file.h"

namespace envcli {

// Binds --format, --ext, --mix and --quality to fields of the caller's RenderOptions, and later
// copies the parsed fields into a RenderRequest. CLI11 keeps references to those fields, so the
// options object must outlive the parsing. The checks made here concern empty text and numeric
// range; whether an encoding or extension is known is settled when the command runs.
void addOutputOptions(CLI::App& render, RenderOptions& options) {
    render
        .add_option("--format", options.encoding,
                    "Sample encoding of OUT (default: the input's, or the container's own): " +
                        encodingChoices() +
                        ". Integers are rounded to nearest (ties to even) and clipped, and a "
                        "warning counts the samples clipped.")
        ->type_name("ENCODING")
        ->check(notEmpty());
    render
        .add_option("--ext", options.extension,
                    "Container of the outputs, by extension: a batch writes DIR/NAME.EXT for "
                    "each input NAME.*; a single OUT without an extension (-, a device) is "
                    "written as EXT")
        ->type_name("EXT")
        ->check(notEmpty());
    // For example, WET 0.25 with an input sample of 0.8 and an effect sample of 0.4 gives 0.75 *
    // 0.8 + 0.25 * 0.4 = 0.7. capture_default_str reads the field at this moment, so its default
    // has to be in place before this call.
    render
        .add_option("--mix", options.wet,
                    "The tool's own dry/wet, applied after the plug-in (no parameter of the "
                    "effect: those are set with --set): the share of the effect in the output, "
                    "from 0 (the input) to 1 (the effect alone): dry * (1 - WET) + wet * WET")
        ->type_name("WET")
        ->check(numberFrom(0.0, 1.0))
        ->capture_default_str();
    // No default value is captured for the help: leaving the option out leaves the choice to
    // libsndfile.
    render
        .add_option("--quality", options.quality,
                    "Vorbis, Opus and MP3 outputs: from 0 (smallest) to 1 (best); default: "
                    "libsndfile's")
        ->type_name("Q")
        ->check(numberFrom(0.0, 1.0));
    render.footer(
        "OUT's extension names its container; an input keeps its own container within "
        "the same family (WAVEX, RF64 stay so as .wav). Extensions:\n" +
        extensionHelp() + "Encodings for --format: " + encodingChoices() +
        " (each where its container holds it). A container that cannot hold the "
        "input's rate is refused: the tool does not resample.\n");
}

// Used for a single render and for each file of a batch, so both treat these options alike. The
// caller fills in the paths and block size itself.
void applyOutputOptions(const RenderOptions& options, RenderRequest& request) {
    request.encoding = options.encoding;
    request.extension = options.extension;
    request.wet = static_cast<float>(options.wet);
    request.quality = options.quality;
}

}  // namespace envcli
