// The picture of a render as a PNG: the input's level over time, and the spectrograms of input
// and output above a shared time axis, so that one sees where the filter opens and closes.
#pragma once

#include <string>

#include "cli/picture/spectrogram.h"

namespace envcli {

struct PlotLabels {
    std::string title;
    std::string subtitle;  // e.g. the program and its settings
};

class AtomicOutput;

// Draws the picture and writes it to `file`, not yet put in place (see commitTogether). Throws
// CliError.
void writePlot(const SignalPicture& picture, const PlotLabels& labels, AtomicOutput& file);

}  // namespace envcli
