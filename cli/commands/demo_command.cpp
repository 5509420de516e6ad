// `envfilter demo [DIR]`: the tool on its own material. A bass phrase made in memory goes
// through the effect's default program; the dry and wet files and their picture land in DIR.
#include "cli/commands/demo_command.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/outputs/atomic_output.h"
#include "cli/commands/effect_options.h"
#include "cli/session/effect_session.h"
#include "cli/session/effect_settings.h"
#include "cli/base/errors.h"
#include "cli/render/render_file.h"
#include "cli/audio/sound_file.h"
#include "cli/demo/synth.h"

namespace envcli {

namespace fs = std::filesystem;

namespace {

// Joins the phrase's two channels into left, right, left, right and writes them as a stereo float
// WAV. The length of `left` alone sets the number of frames, so `right` must hold at least as many
// samples.
void writeDry(const Phrase& phrase, const std::string& path) {
    std::vector<float> interleaved(2 * phrase.left.size());
    for (std::size_t i = 0; i < phrase.left.size(); ++i) {
        interleaved[2 * i] = phrase.left[i];
        interleaved[2 * i + 1] = phrase.right[i];
    }
    AtomicOutput output(path);
    SoundWriter writer(output.writePath(), path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2,
                       phrase.sampleRate);
    writer.write(interleaved.data(), static_cast<std::int64_t>(phrase.left.size()));
    // The writer is closed first, so that nothing is left to write when the output is committed.
    // An exception before the commit skips it.
    writer.close();
    output.commit();
}

struct DemoOptions {
    std::string dir = "envfilter-demo";
    EffectSettings settings;
    bool quiet = false;
};

int runDemo(const DemoOptions& options) {
    const EffectSettings& settings = options.settings;
    std::error_code error;
    // The error is kept, not thrown: what decides is whether the folder is there afterwards, so
    // one that existed already passes. The code only adds the reason to the message.
    fs::create_directories(options.dir, error);
    if (!fs::is_directory(options.dir)) {
        throw CliError(options.dir + ": cannot make the folder" +
                       (error ? ": " + error.message() : std::string()));
    }
    const fs::path dir(options.dir);
    const std::string dry = (dir / "demo-dry.wav").string();
    const std::string wet = (dir / "demo-wet.wav").string();
    const std::string picture = (dir / "demo.png").string();

    // Loading and checking come before any audio is written, so an exception from either leaves no
    // new demo-dry.wav.
    auto library = loadPlugin(resolvedPluginPath(settings));
    const std::string programLine = checkSettings(library, settings);

    // The render below takes this file as its input, so it must be finished first.
    writeDry(bassPhrase(), dry);

    RenderRequest request;
    request.input = dry;
    request.output = wet;
    request.plotPath = picture;
    request.plotLabels.title = "EnvelopeFilter demo: " + bassPhraseDescription();
    request.plotLabels.subtitle = programLine;
    const RenderSummary summary = renderFile(library, settings, request, {});

    if (options.quiet) {
        return kExitOk;
    }
    std::printf("Rendered %.1f s of %s\nthrough %s\nwith %s.\n\n",
                static_cast<double>(summary.frames) / summary.sampleRate,
                bassPhraseDescription().c_str(), library->path().c_str(), programLine.c_str());
    // The files are written by now, so a failure here does not throw; the folder is then shown as
    // it was given.
    const fs::path absolute = fs::absolute(dir, error);
    std::printf("The files went to %s:\n", (error ? dir : absolute).lexically_normal().c_str());
    std::printf("  demo-dry.wav  the phrase as made, 32-bit float\n");
    std::printf("  demo-wet.wav  the same through the effect\n");
    std::printf(
        "  demo.png      over time: input level, spectrograms of input and output, and\n           "
        "     what the filter did (output minus input)\n");
    return kExitOk;
}

}  // namespace

Command addDemoCommand(CLI::App& app) {
    // CLI11 keeps references to these fields and fills them while parsing, so they must outlive
    // this function. The lambda shares their ownership, so the returned Command, or a copy of its
    // `run`, has to be kept until parsing and the run are over.
    auto options = std::make_shared<DemoOptions>();
    CLI::App* demo = app.add_subcommand(
        "demo", "Make a bass phrase, render it with the default program, and draw the result");
    // The help takes over the field's value at this moment, so the default must already be set.
    demo->add_option("dir", options->dir, "Folder for the files")->capture_default_str();
    addEffectOptions(*demo, options->settings);
    addQuietFlag(*demo, options->quiet);
    return Command{demo, [options] { return runDemo(*options); }};
}

}  // namespace envcli
