// The render options that say how OUT's samples are made and stored: --format, --ext, --mix,
// --quality, and the list of extensions and encodings in `render --help`.
#pragma once

namespace CLI {
class App;
}

namespace envcli {

struct RenderOptions;
struct RenderRequest;

void addOutputOptions(CLI::App& render, RenderOptions& options);

// The options that say how samples are made and stored, from the command line to a request.
void applyOutputOptions(const RenderOptions& options, RenderRequest& request);

}  // namespace envcli
