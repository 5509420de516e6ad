// `envfilter render IN... -o DIR`: every input rendered into DIR under its own file name, a few
// files at a time, one effect instance each.
#pragma once

namespace envcli {

struct EffectSettings;
struct RenderOptions;

// The exit status of the whole batch: that of its worst file (a usage error over a failure).
// Throws CliError for what stops the batch before it starts.
int renderBatch(const RenderOptions& options, const EffectSettings& settings);

}  // namespace envcli
