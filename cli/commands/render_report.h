// What a render command tells the user of each file: failures that name the file, and a line for
// what was written.
#pragma once

#include <memory>
#include <string>

#include "cli/render/render_file.h"

namespace envcli {

// renderFile, its failure's message naming the file it is about (the input, when the message
// names neither it, OUT nor the picture). Throws CliError.
RenderSummary renderNamingTheFile(const std::shared_ptr<envhost::PluginLibrary>& library,
                                  const EffectSettings& settings, const RenderRequest& request,
                                  const ProgressCallback& progress);

// What a render wrote, in a few words: length, channels, rate and format.
std::string describe(const RenderSummary& summary);

}  // namespace envcli
