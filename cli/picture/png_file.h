// A canvas written as a PNG file, whole or not at all (outputs/atomic_output.h).
#pragma once

#include <string>

#include "cli/picture/canvas.h"

namespace envcli {

// Throws CliError.
void writePng(Canvas& canvas, const std::string& path);

}  // namespace envcli
