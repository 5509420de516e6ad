// The picture of a render as a PNG: the input's level and both spectrograms.
#include "cli/picture/plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/picture/canvas.h"
#include "cli/picture/panel.h"
#include "cli/picture/png_file.h"

namespace envcli {

namespace {

constexpr int kLeft = 86;   // room for the frequency labels
constexpr int kRight = 96;  // room for the colour scale
constexpr int kTop = 64;    // title and subtitle
constexpr int kGap = 58;    // between panels: a time axis and the next panel's title
// Includes 20 pixels for the panel's title, so the panel itself is 130 high.
constexpr int kLevelHeight = 150;
constexpr double kLevelFloorDb = -60.0;
constexpr double kSpectrumRangeDb = 80.0;
constexpr double kResponseDepthDb = 80.0;  // input cells quieter than this below the top: grey
// The response colours span 60 dB from here to kLiftCeilingDb, and differences beyond either end
// take the colour of that end.
constexpr double kCutFloorDb = -48.0;
constexpr double kLiftCeilingDb = 12.0;

// A dark-to-bright scale (black, violet, red, orange, pale yellow), even in perceived brightness.
Rgb heat(double t) {
    static const Rgb stops[] = {{0.00, 0.00, 0.02}, {0.23, 0.05, 0.42}, {0.64, 0.14, 0.40},
                                {0.93, 0.36, 0.16}, {0.99, 0.75, 0.22}, {0.99, 0.99, 0.75}};
    constexpr int kLast = static_cast<int>(sizeof stops / sizeof stops[0]) - 1;
    // Six stops make five intervals: 0.5 becomes 2.5, halfway between the third and the fourth
    // stop.
    t = std::clamp(t, 0.0, 1.0) * kLast;
    // At the very top t equals kLast; the limit picks the last interval with f = 1, so that
    // stops[i + 1] stays inside the table.
    const int i = std::min(static_cast<int>(t), kLast - 1);
    const double f = t - i;
    return {stops[i].r + f * (stops[i + 1].r - stops[i].r),
            stops[i].g + f * (stops[i + 1].g - stops[i].g),
            stops[i].b + f * (stops[i + 1].b - stops[i].b)};
}

double toDb(float linear) {
    // Zero has no logarithm. -200 lies below the level panel's floor and below the lowest colour
    // scale, so silence lands at the bottom of both.
    return linear > 0.0f ? 20.0 * std::log10(static_cast<double>(linear)) : -200.0;
}

// Where a level in dBFS stands in the level panel.
double levelY(const Panel& panel, double db) {
    // -30 dB gives (-30 + 60) / 60 = 0.5, the middle of the panel. Levels above 0 or below the
    // floor are held at its edges.
    const double t = std::clamp((db - kLevelFloorDb) / -kLevelFloorDb, 0.0, 1.0);
    return panel.y + panel.height - t * panel.height;
}

// The level panel's grid and its axis in dBFS.
void drawLevelAxis(Canvas& canvas, const Panel& panel) {
    // Six lines from -60 to 0. The steps are whole numbers, which a double holds exactly, so the
    // line at 0 is not lost to rounding.
    for (double db = kLevelFloorDb; db <= 0.0; db += 12.0) {
        cairo_set_source_rgb(canvas.cr(), 0.88, 0.88, 0.9);
        canvas.line(panel.x, levelY(panel, db), panel.x + panel.width, levelY(panel, db), 1.0);
        canvas.grey(0.15);
        char text[16];
        std::snprintf(text, sizeof text, "%.0f", db);
        canvas.text(panel.x - 8, levelY(panel, db) + 4, text, 11, Canvas::kEnd);
    }
    canvas.verticalText(panel.x - 52, panel.y + panel.height / 2.0, "dBFS", 12);
}

// The level panel's legend, at the right above it.
void drawLevelLegend(Canvas& canvas, const Panel& panel) {
    cairo_t* cr = canvas.cr();
    const double lx = panel.x + panel.width - 200;
    cairo_set_source_rgb(cr, 0.45, 0.62, 0.85);
    cairo_rectangle(cr, lx, panel.y - 19, 14, 10);
    cairo_fill(cr);
    canvas.grey(0.1);
    canvas.text(lx + 18, panel.y - 9, "input", 12);
    cairo_set_source_rgb(cr, 0.85, 0.35, 0.1);
    canvas.line(lx + 80, panel.y - 14, lx + 96, panel.y - 14, 2.0);
    canvas.grey(0.1);
    canvas.text(lx + 100, panel.y - 9, "output", 12);
}

void drawLevel(Canvas& canvas, const Panel& panel, const SignalPicture& picture) {
    canvas.grey(0.1);
    canvas.text(panel.x, panel.y - 8, "Level over time (peak of the louder channel)", 14,
                Canvas::kStart, true);
    auto yOf = [&](double db) { return levelY(panel, db); };
    cairo_t* cr = canvas.cr();
    drawLevelAxis(canvas, panel);

    // Each column shows the peak over at least 30 ms around it: a bass wave's period, so that
    // the curve follows the notes rather than the waveform.
    const double columnSeconds = picture.seconds() / picture.columns();
    // Columns of 10 ms give ceil(1.5) = 2, so a peak is taken over five columns, or 50 ms. For a
    // positive column length the reach is at least one column to either side.
    const int reach = static_cast<int>(std::ceil(0.015 / columnSeconds));
    auto held = [&](bool output, int column) {
        float peak = 0.0f;
        // The window is cut off at both ends of the picture, so the first and last columns look at
        // fewer neighbours.
        for (int c = std::max(0, column - reach);
             c <= std::min(picture.columns() - 1, column + reach); ++c) {
            peak = std::max(peak, output ? picture.outputPeak(c) : picture.inputPeak(c));
        }
        return toDb(peak);
    };

    // The input, filled; the output as a line over it.
    const double columnWidth = static_cast<double>(panel.width) / picture.columns();
    // The outline starts and ends on the floor, so that closing it fills the area under the curve.
    // Two points at the same height for a column make a flat step as wide as the column.
    cairo_move_to(cr, panel.x, yOf(kLevelFloorDb));
    for (int c = 0; c < picture.columns(); ++c) {
        cairo_line_to(cr, panel.x + c * columnWidth, yOf(held(false, c)));
        cairo_line_to(cr, panel.x + (c + 1) * columnWidth, yOf(held(false, c)));
    }
    cairo_line_to(cr, panel.x + panel.width, yOf(kLevelFloorDb));
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.45, 0.62, 0.85);
    cairo_fill(cr);
    for (int c = 0; c < picture.columns(); ++c) {
        const double y = yOf(held(true, c));
        // The line's points stand at the middle of their columns; this extra one makes it begin at
        // the panel's left edge.
        if (c == 0) {
            cairo_move_to(cr, panel.x, y);
        }
        cairo_line_to(cr, panel.x + (c + 0.5) * columnWidth, y);
    }
    cairo_set_source_rgb(cr, 0.85, 0.35, 0.1);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    // Drawn after the curves, so that the frame stays on top where they touch the edge.
    drawFrame(canvas, panel);
    drawLevelLegend(canvas, panel);
}

// Fills a panel with the colour of the picture's cell under each pixel, then draws its frequency
// axis and frame. colourAt(column, row) gives the colour of one cell.
template <typename ColourAt>
void paintSpectrumCells(Canvas& canvas, const Panel& panel, const SignalPicture& picture,
                        ColourAt colourAt) {
    // The cells go first, since they are written straight into the surface's pixels and replace
    // whatever was there.
    paintCells(canvas, panel, picture.columns(), picture.rows(), colourAt);
    // The axis is logarithmic between these two frequencies, so its labels match the cells only
    // while the picture's rows are spaced that way too.
    drawFrequencyAxis(canvas, panel, picture.rowHz(0.0), picture.highestHz());
    drawFrame(canvas, panel);
}

void drawSpectrogram(Canvas& canvas, const Panel& panel, const SignalPicture& picture, bool output,
                     double topDb, const std::string& title) {
    canvas.grey(0.1);
    canvas.text(panel.x, panel.y - 8, title, 14, Canvas::kStart, true);
    paintSpectrumCells(canvas, panel, picture, [&](int column, int row) {
        const double db = output ? picture.outputDb(column, row) : picture.inputDb(column, row);
        return heat((db - (topDb - kSpectrumRangeDb)) / kSpectrumRangeDb);
    });
}

// Blue where the filter cuts, white where it passes, red where its resonance lifts.
Rgb response(double db) {
    // Both branches give white at 0 dB, so the colours run from cut to lift without a jump.
    const double t = std::clamp(db, kCutFloorDb, kLiftCeilingDb);
    if (t < 0.0) {
        // The power below 1 makes small cuts easier to see: at -12 dB the ratio is 0.25, but f is
        // about 0.38.
        const double f = std::pow(t / kCutFloorDb, 0.7);
        return {1.0 - 0.92 * f, 1.0 - 0.78 * f, 1.0 - 0.45 * f};
    }
    const double f = t / kLiftCeilingDb;
    return {1.0 - 0.1 * f, 1.0 - 0.75 * f, 1.0 - 0.8 * f};
}

// Output minus input, cell by cell, where the input has something to measure.
void drawResponse(Canvas& canvas, const Panel& panel, const SignalPicture& picture, double topDb) {
    canvas.grey(0.1);
    canvas.text(panel.x, panel.y - 8,
                "What the filter does: output minus input level (grey: input too quiet to tell)",
                14, Canvas::kStart, true);
    // The threshold moves with the loudest cell: with topDb at -10, input at -90 dB or below is
    // grey. Without it, differences between near-silent cells would show as strong colours.
    const double quietest = topDb - kResponseDepthDb;
    paintSpectrumCells(canvas, panel, picture, [&](int column, int row) {
        const double in = picture.inputDb(column, row);
        return in > quietest ? response(picture.outputDb(column, row) - in) : Rgb{0.55, 0.55, 0.55};
    });
}

void drawResponseScale(Canvas& canvas, const Panel& panel) {
    const int x = panel.x + panel.width + 22;
    const int width = 14;
    cairo_t* cr = canvas.cr();
    const double span = kLiftCeilingDb - kCutFloorDb;
    for (int py = 0; py < panel.height; ++py) {
        // Dividing by height - 1 puts +12 dB on the first pixel row and -48 dB on the last, so
        // both end colours appear. The panel must be at least two pixels high.
        const Rgb c = response(kLiftCeilingDb - span * py / (panel.height - 1));
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_rectangle(cr, x, panel.y + py, width, 1);
        cairo_fill(cr);
    }
    canvas.grey(0.15);
    for (double db = kLiftCeilingDb; db >= kCutFloorDb; db -= 12.0) {
        // 0 dB stands at 12 / 60, a fifth of the way down, where the scale is white.
        const double y = panel.y + (kLiftCeilingDb - db) / span * panel.height;
        canvas.line(x + width, y, x + width + 4, y, 1.0);
        char text[16];
        std::snprintf(text, sizeof text, "%+.0f", db);
        // The format puts a sign before the number, which would make the middle label read +0.
        canvas.text(x + width + 7, y + 4, db == 0.0 ? "0" : text, 11);
    }
    canvas.text(x - 4, panel.y - 8, "dB", 11);
}

void drawColourScale(Canvas& canvas, const Panel& spectra, double topDb) {
    const int x = spectra.x + spectra.width + 22;
    const int width = 14;
    cairo_t* cr = canvas.cr();
    for (int py = 0; py < spectra.height; ++py) {
        // The brightest colour is at the top, matching the labels below, which count down from
        // topDb.
        const Rgb c = heat(1.0 - static_cast<double>(py) / (spectra.height - 1));
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_rectangle(cr, x, spectra.y + py, width, 1);
        cairo_fill(cr);
    }
    canvas.grey(0.15);
    // Five labels, 20 dB apart: with topDb at -10 they read -10, -30, -50, -70 and -90. The step
    // must divide kSpectrumRangeDb for the last one to fall on the bottom edge.
    for (double db = 0.0; db <= kSpectrumRangeDb; db += 20.0) {
        const double y = spectra.y + db / kSpectrumRangeDb * spectra.height;
        canvas.line(x + width, y, x + width + 4, y, 1.0);
        char text[16];
        std::snprintf(text, sizeof text, "%.0f", topDb - db);
        canvas.text(x + width + 7, y + 4, text, 11);
    }
    canvas.text(x - 4, spectra.y - 8, "dBFS", 11);
}

}  // namespace

void writePlot(const SignalPicture& picture, const PlotLabels& labels, AtomicOutput& file) {
    const int plotWidth = picture.columns();
    const int spectrumHeight = picture.rows();
    const int width = kLeft + plotWidth + kRight;
    const int height = kTop + kLevelHeight + 3 * (kGap + spectrumHeight) + kGap;

    Canvas canvas(width, height);
    canvas.grey(0.0);
    canvas.text(kLeft, 26, labels.title, 17, Canvas::kStart, true);
    canvas.grey(0.3);
    canvas.text(kLeft, 46, labels.subtitle, 12);

    const Panel level{kLeft, kTop + 20, plotWidth, kLevelHeight - 20};
    const Panel input{kLeft, level.y + level.height + kGap, plotWidth, spectrumHeight};
    const Panel output{kLeft, input.y + input.height + kGap, plotWidth, spectrumHeight};
    const Panel effect{kLeft, output.y + output.height + kGap, plotWidth, spectrumHeight};

    // Both spectrograms on one scale, its top just above the loudest input cell.
    double topDb = -200.0;
    for (int c = 0; c < picture.columns(); ++c) {
        for (int r = 0; r < picture.rows(); ++r) {
            topDb = std::max(topDb, static_cast<double>(picture.inputDb(c, r)));
            topDb = std::max(topDb, static_cast<double>(picture.outputDb(c, r)));
        }
    }
    topDb = std::clamp(std::ceil(topDb / 10.0) * 10.0, -120.0 + kSpectrumRangeDb, 20.0);

    drawLevel(canvas, level, picture);
    drawTimeAxis(canvas, level, picture.seconds());
    drawSpectrogram(canvas, input, picture, false, topDb, "Input spectrogram");
    drawTimeAxis(canvas, input, picture.seconds());
    drawSpectrogram(canvas, output, picture, true, topDb,
                    "Output spectrogram (through the filter)");
    drawTimeAxis(canvas, output, picture.seconds());
    drawResponse(canvas, effect, picture, topDb);
    drawTimeAxis(canvas, effect, picture.seconds());
    drawResponseScale(canvas, effect);
    drawColourScale(canvas, input, topDb);
    drawColourScale(canvas, output, topDb);

    writePng(canvas, file);
}

}  // namespace envcli
