// A panel of a picture: a rectangle on the canvas with its frame, a time axis below it, a
// logarithmic frequency axis at its left, and its cells painted pixel by pixel.
#pragma once

#include <cstdint>
#include <string>

#include "cli/picture/canvas.h"

namespace envcli {

struct Panel {
    int x, y, width, height;
};

void drawFrame(Canvas& canvas, const Panel& panel);

// Ticks and their labels below the panel, from 0 to `seconds` (in minutes and seconds when long).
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
        auto* pixels = reinterpret_cast<std::uint32_t*>(data + (panel.y + py) * stride);
        for (int px = 0; px < panel.width; ++px) {
            const int column = static_cast<int>(px * static_cast<double>(columns) / panel.width);
            const Rgb c = colourAt(column, row);
            pixels[panel.x + px] = (static_cast<std::uint32_t>(c.r * 255.0 + 0.5) << 16) |
                                   (static_cast<std::uint32_t>(c.g * 255.0 + 0.5) << 8) |
                                   static_cast<std::uint32_t>(c.b * 255.0 + 0.5);
        }
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace envcli
