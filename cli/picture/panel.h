// A panel of a picture: a rectangle on the canvas with its frame, a time axis below it, a
// logarithmic frequency axis at its left, and its cells painted pixel by pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/picture/canvas.h"

namespace envcli {

struct Panel {
    int x, y, width, height;
};

void drawFrame(Canvas& canvas, const Panel& panel);

// The time axis of a picture that spans `seconds`: its ticks (where, in seconds, and the text)
// and the axis's label with its unit. Steps of 1, 2 or 5 times a power of ten, about ten of them,
// in the unit that reads well (ms below a second, seconds, minutes and seconds from two minutes
// on), with as many decimals as the step needs, so that no two ticks read the same.
struct TimeAxis {
    std::vector<std::pair<double, std::string>> ticks;
    std::string label;
};
TimeAxis timeAxis(double seconds);

// The ticks of timeAxis and their labels below the panel.
void drawTimeAxis(Canvas& canvas, const Panel& panel, double seconds);

// Ticks at 1, 2 and 5 times each power of ten from `lowestHz` at the bottom to `highestHz` at
// the top, logarithmic.
void drawFrequencyAxis(Canvas& canvas, const Panel& panel, double lowestHz, double highestHz);

// Fills the panel pixel by pixel with the colour of the cell under each pixel, on a grid of
// `columns` (left to right) by `rows` (bottom to top). colourAt(column, row) gives an Rgb.
template <typename ColourAt>
void paintCells(Canvas& canvas, const Panel& panel, int columns, int rows, ColourAt colourAt) {
    cairo_surface_t* surface = canvas.surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int py = 0; py < panel.height; ++py) {
        const int row =
            static_cast<int>((panel.height - 1 - py) * static_cast<double>(rows) / panel.height);
        const std::ptrdiff_t offset = std::ptrdiff_t{panel.y + py} * stride;
        auto* pixels = reinterpret_cast<std::uint32_t*>(data + offset);
        for (int px = 0; px < panel.width; ++px) {
            const int column = static_cast<int>(px * static_cast<double>(columns) / panel.width);
            const Rgb c = colourAt(column, row);
            // Each channel from 0 to 1, rounded half up to a byte.
            // NOLINTBEGIN(bugprone-incorrect-roundings)
            pixels[panel.x + px] = (static_cast<std::uint32_t>(c.r * 255.0 + 0.5) << 16) |
                                   (static_cast<std::uint32_t>(c.g * 255.0 + 0.5) << 8) |
                                   static_cast<std::uint32_t>(c.b * 255.0 + 0.5);
            // NOLINTEND(bugprone-incorrect-roundings)
        }
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace envcli
