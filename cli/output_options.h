// The render options that say how OUT's samples are made and stored: --format, --ext, --mix,
// --quality, and the list of extensions and encodings in `render --help`.
#pragma once

namespace CLI {
class App;
}

namespace envcli {

struct RenderOptions;

void addOutputOptions(CLI::App& render, RenderOptions& options);

}  // namespace envcli
