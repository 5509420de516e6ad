// A canvas written as a PNG file, whole or not at all (outputs/atomic_output.h).
#pragma once

#include <string>

#include "cli/picture/canvas.h"

namespace envcli {

class AtomicOutput;

// Writes the canvas to `file`, not yet put in place (see commitTogether). Throws CliError.
void writePng(Canvas& canvas, AtomicOutput& file);

}  // namespace envcli
