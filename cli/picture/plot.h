// The picture of a render as a PNG: the input's level over time, and the spectrograms of input
// and output above a shared time axis, so that one sees where the filter opens and closes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/picture/spectrogram.h"

namespace envcli {

struct PlotLabels {
    std::string title;
    std::string subtitle;  // e.g. the program and its settings
};

// The time axis of a picture that spans `seconds`: its ticks (where, in seconds, and the text)
// and the axis's label with its unit.
struct TimeAxis {
    std::vector<std::pair<double, std::string>> ticks;
    std::string label;
};
TimeAxis timeAxis(double seconds);

class AtomicOutput;

// Draws the picture and writes it to `file`, not yet put in place (see commitTogether). Throws
// CliError.
void writePlot(const SignalPicture& picture, const PlotLabels& labels, AtomicOutput& file);

}  // namespace envcli
