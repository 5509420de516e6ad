#include "cli/picture/plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/outputs/atomic_output.h"
#include "cli/base/errors.h"
#include "cli/base/shown_text.h"

namespace envcli {

namespace {

constexpr int kLeft = 86;      // room for the frequency labels
constexpr int kRight = 96;     // room for the colour scale
constexpr int kTop = 64;       // title and subtitle
constexpr int kGap = 58;       // between panels: a time axis and the next panel's title
constexpr int kLevelHeight = 150;
constexpr double kLevelFloorDb = -60.0;
constexpr double kSpectrumRangeDb = 80.0;
constexpr double kResponseDepthDb = 80.0;  // input cells quieter than this below the top: grey
constexpr double kCutFloorDb = -48.0;
constexpr double kLiftCeilingDb = 12.0;

struct Rgb {
    double r, g, b;
};

// A dark-to-bright scale (black, violet, red, orange, pale yellow), even in perceived brightness.
Rgb heat(double t) {
    static const Rgb stops[] = {{0.00, 0.00, 0.02}, {0.23, 0.05, 0.42}, {0.64, 0.14, 0.40},
                                {0.93, 0.36, 0.16}, {0.99, 0.75, 0.22}, {0.99, 0.99, 0.75}};
    constexpr int kLast = static_cast<int>(sizeof stops / sizeof stops[0]) - 1;
    t = std::clamp(t, 0.0, 1.0) * kLast;
    const int i = std::min(static_cast<int>(t), kLast - 1);
    const double f = t - i;
    return {stops[i].r + f * (stops[i + 1].r - stops[i].r),
            stops[i].g + f * (stops[i + 1].g - stops[i].g),
            stops[i].b + f * (stops[i + 1].b - stops[i].b)};
}

double toDb(float linear) {
    return linear > 0.0f ? 20.0 * std::log10(static_cast<double>(linear)) : -200.0;
}

// A step for about `wanted` ticks over `span`: 1, 2 or 5 times a power of ten.
double niceStep(double span, int wanted) {
    const double raw = span / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    return 10.0 * power;
}

std::string hzText(double hz) {
    char text[32];
    if (hz >= 1000.0) {
        std::snprintf(text, sizeof text, "%gk", hz / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%g", hz);
    }
    return text;
}

class Canvas {
public:
    Canvas(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          cr_(cairo_create(surface_)) {
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_source_rgb(cr_, 1.0, 1.0, 1.0);
        cairo_paint(cr_);
    }
    ~Canvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() { return cr_; }
    cairo_surface_t* surface() { return surface_; }

    enum Align { kStart, kMiddle, kEnd };
    void text(double x, double y, const std::string& text, double size, Align align = kStart,
              bool bold = false) {
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        // Text that is not UTF-8 (a file name, say) would stop cairo drawing any text at all.
        const std::string shown = shownText(text);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, shown.c_str(), &extents);
        double left = x;
        if (align == kMiddle) left -= extents.x_advance / 2.0;
        if (align == kEnd) left -= extents.x_advance;
        cairo_move_to(cr_, left, y);
        cairo_show_text(cr_, shown.c_str());
    }
    void verticalText(double x, double y, const std::string& text, double size) {
        cairo_save(cr_);
        cairo_translate(cr_, x, y);
        cairo_rotate(cr_, -std::acos(0.0));
        this->text(0.0, 0.0, text, size, kMiddle);
        cairo_restore(cr_);
    }
    void line(double x0, double y0, double x1, double y1, double width) {
        cairo_set_line_width(cr_, width);
        cairo_move_to(cr_, x0, y0);
        cairo_line_to(cr_, x1, y1);
        cairo_stroke(cr_);
    }
    void grey(double level) { cairo_set_source_rgb(cr_, level, level, level); }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

struct Panel {
    int x, y, width, height;
};

void drawTimeAxis(Canvas& canvas, const Panel& panel, double seconds) {
    canvas.grey(0.15);
    const TimeAxis axis = timeAxis(seconds);
    for (const auto& [at, text] : axis.ticks) {
        const double x = panel.x + at / seconds * panel.width;
        canvas.line(x, panel.y + panel.height, x, panel.y + panel.height + 5, 1.0);
        canvas.text(x, panel.y + panel.height + 18, text, 11, Canvas::kMiddle);
    }
    canvas.text(panel.x + panel.width, panel.y + panel.height + 34, axis.label, 11,
                Canvas::kEnd);
}

void drawFrame(Canvas& canvas, const Panel& panel) {
    canvas.grey(0.15);
    cairo_rectangle(canvas.cr(), panel.x - 0.5, panel.y - 0.5, panel.width + 1, panel.height + 1);
    cairo_set_line_width(canvas.cr(), 1.0);
    cairo_stroke(canvas.cr());
}

// Where a level in dBFS stands in the level panel.
double levelY(const Panel& panel, double db) {
    const double t = std::clamp((db - kLevelFloorDb) / -kLevelFloorDb, 0.0, 1.0);
    return panel.y + panel.height - t * panel.height;
}

// The level panel's grid and its axis in dBFS.
void drawLevelAxis(Canvas& canvas, const Panel& panel) {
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
    const int reach = static_cast<int>(std::ceil(0.015 / columnSeconds));
    auto held = [&](bool output, int column) {
        float peak = 0.0f;
        for (int c = std::max(0, column - reach);
             c <= std::min(picture.columns() - 1, column + reach); ++c) {
            peak = std::max(peak, output ? picture.outputPeak(c) : picture.inputPeak(c));
        }
        return toDb(peak);
    };

    // The input, filled; the output as a line over it.
    const double columnWidth = static_cast<double>(panel.width) / picture.columns();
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
        if (c == 0) {
            cairo_move_to(cr, panel.x, y);
        }
        cairo_line_to(cr, panel.x + (c + 0.5) * columnWidth, y);
    }
    cairo_set_source_rgb(cr, 0.85, 0.35, 0.1);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    drawFrame(canvas, panel);
    drawLevelLegend(canvas, panel);
}

// The frequency axis, logarithmic, at the left of a panel.
void drawFrequencyAxis(Canvas& canvas, const Panel& panel, const SignalPicture& picture) {
    const double lowest = picture.rowHz(0.0);
    const double highest = picture.highestHz();
    auto yOf = [&](double hz) {
        return panel.y + panel.height -
               std::log(hz / lowest) / std::log(highest / lowest) * panel.height;
    };
    canvas.grey(0.15);
    for (double decade = 10.0; decade <= highest; decade *= 10.0) {
        for (double factor : {1.0, 2.0, 5.0}) {
            const double hz = decade * factor;
            if (hz < lowest || hz > highest) {
                continue;
            }
            canvas.line(panel.x - 5, yOf(hz), panel.x, yOf(hz), 1.0);
            canvas.text(panel.x - 8, yOf(hz) + 4, hzText(hz), 11, Canvas::kEnd);
        }
    }
    canvas.verticalText(panel.x - 52, panel.y + panel.height / 2.0, "frequency (Hz)", 12);
}

// Fills a panel pixel by pixel with the colour of the picture's cell under each pixel, then
// draws its frequency axis and frame. colourAt(column, row) gives the colour of one cell.
template <typename ColourAt>
void paintCells(Canvas& canvas, const Panel& panel, const SignalPicture& picture,
                ColourAt colourAt) {
    cairo_surface_t* surface = canvas.surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int py = 0; py < panel.height; ++py) {
        const int row = static_cast<int>((panel.height - 1 - py) *
                                         static_cast<double>(picture.rows()) / panel.height);
        auto* pixels = reinterpret_cast<std::uint32_t*>(data + (panel.y + py) * stride);
        for (int px = 0; px < panel.width; ++px) {
            const int column =
                static_cast<int>(px * static_cast<double>(picture.columns()) / panel.width);
            const Rgb c = colourAt(column, row);
            pixels[panel.x + px] = (static_cast<std::uint32_t>(c.r * 255.0 + 0.5) << 16) |
                                   (static_cast<std::uint32_t>(c.g * 255.0 + 0.5) << 8) |
                                   static_cast<std::uint32_t>(c.b * 255.0 + 0.5);
        }
    }
    cairo_surface_mark_dirty(surface);
    drawFrequencyAxis(canvas, panel, picture);
    drawFrame(canvas, panel);
}

void drawSpectrogram(Canvas& canvas, const Panel& panel, const SignalPicture& picture,
                     bool output, double topDb, const std::string& title) {
    canvas.grey(0.1);
    canvas.text(panel.x, panel.y - 8, title, 14, Canvas::kStart, true);
    paintCells(canvas, panel, picture, [&](int column, int row) {
        const double db = output ? picture.outputDb(column, row) : picture.inputDb(column, row);
        return heat((db - (topDb - kSpectrumRangeDb)) / kSpectrumRangeDb);
    });
}

// Blue where the filter cuts, white where it passes, red where its resonance lifts.
Rgb response(double db) {
    const double t = std::clamp(db, kCutFloorDb, kLiftCeilingDb);
    if (t < 0.0) {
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
    const double quietest = topDb - kResponseDepthDb;
    paintCells(canvas, panel, picture, [&](int column, int row) {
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
        const Rgb c = response(kLiftCeilingDb - span * py / (panel.height - 1));
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_rectangle(cr, x, panel.y + py, width, 1);
        cairo_fill(cr);
    }
    canvas.grey(0.15);
    for (double db = kLiftCeilingDb; db >= kCutFloorDb; db -= 12.0) {
        const double y = panel.y + (kLiftCeilingDb - db) / span * panel.height;
        canvas.line(x + width, y, x + width + 4, y, 1.0);
        char text[16];
        std::snprintf(text, sizeof text, "%+.0f", db);
        canvas.text(x + width + 7, y + 4, db == 0.0 ? "0" : text, 11);
    }
    canvas.text(x - 4, panel.y - 8, "dB", 11);
}

void drawColourScale(Canvas& canvas, const Panel& spectra, double topDb) {
    const int x = spectra.x + spectra.width + 22;
    const int width = 14;
    cairo_t* cr = canvas.cr();
    for (int py = 0; py < spectra.height; ++py) {
        const Rgb c = heat(1.0 - static_cast<double>(py) / (spectra.height - 1));
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_rectangle(cr, x, spectra.y + py, width, 1);
        cairo_fill(cr);
    }
    canvas.grey(0.15);
    for (double db = 0.0; db <= kSpectrumRangeDb; db += 20.0) {
        const double y = spectra.y + db / kSpectrumRangeDb * spectra.height;
        canvas.line(x + width, y, x + width + 4, y, 1.0);
        char text[16];
        std::snprintf(text, sizeof text, "%.0f", topDb - db);
        canvas.text(x + width + 7, y + 4, text, 11);
    }
    canvas.text(x - 4, spectra.y - 8, "dBFS", 11);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

// Ticks for about ten steps of 1, 2 or 5 times a power of ten, in the unit that reads well: ms
// below a second, seconds, minutes and seconds from two minutes on; as many decimals as the step
// needs, so that no two ticks read the same.
TimeAxis timeAxis(double seconds) {
    TimeAxis axis;
    if (!(seconds > 0.0)) {
        axis.label = "time (s)";
        axis.ticks.emplace_back(0.0, "0");
        return axis;
    }
    double scale = 1.0;  // the unit in seconds
    double step = 0.0;
    if (seconds < 1.0) {
        scale = 0.001;
        axis.label = "time (ms)";
        step = niceStep(seconds / scale, 10) * scale;
    } else if (seconds < 120.0) {
        axis.label = "time (s)";
        step = niceStep(seconds, 10);
    } else {
        axis.label = "time (min:s)";
        step = 0.0;
        for (double candidate : {15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0}) {
            if (seconds / candidate <= 10.0) {
                step = candidate;
                break;
            }
        }
        if (step == 0.0) {
            step = niceStep(seconds / 3600.0, 10) * 3600.0;
        }
    }
    const double stepInUnits = step / scale;
    const int decimals =
        stepInUnits >= 1.0 ? 0 : std::min(9, static_cast<int>(std::ceil(-std::log10(stepInUnits) - 1e-9)));
    const auto count = static_cast<long>(std::floor(seconds / step + 1e-9));
    for (long i = 0; i <= count; ++i) {
        const double at = static_cast<double>(i) * step;
        char text[32];
        if (seconds >= 120.0) {
            const long whole = std::lround(at);
            std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
        } else {
            std::snprintf(text, sizeof text, "%.*f", decimals, at / scale);
        }
        axis.ticks.emplace_back(at, text);
    }
    return axis;
}

void writePlot(const SignalPicture& picture, const PlotLabels& labels, AtomicOutput& file) {
    const std::string& path = file.finalPath();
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
    drawSpectrogram(canvas, output, picture, true, topDb, "Output spectrogram (through the filter)");
    drawTimeAxis(canvas, output, picture.seconds());
    drawResponse(canvas, effect, picture, topDb);
    drawTimeAxis(canvas, effect, picture.seconds());
    drawResponseScale(canvas, effect);
    drawColourScale(canvas, input, topDb);
    drawColourScale(canvas, output, topDb);

    std::FILE* out = std::fopen(file.writePath().c_str(), "wb");
    if (out == nullptr) {
        throw CliError(path + ": cannot write the picture");
    }
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(canvas.surface(), appendBytes, out);
    const bool closed = std::fclose(out) == 0;
    if (status != CAIRO_STATUS_SUCCESS || !closed) {
        throw CliError(path + ": cannot write the picture: " + cairo_status_to_string(status));
    }
}

}  // namespace envcli
