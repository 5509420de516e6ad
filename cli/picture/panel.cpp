// A panel of the picture: its frame, its axes and its cells.
#include "cli/picture/panel.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace envcli {

namespace {

// A step for about `wanted` ticks over `span`: 1, 2 or 5 times a power of ten.
double niceStep(double span, int wanted) {
    // `span` must be above zero, as its logarithm is taken. A span of 90 for 10 ticks gives raw 9
    // and power 1; 1, 2 and 5 fall short, so the step is 10.
    const double raw = span / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    // Reached only if rounding leaves ten times the power a hair under `raw`.
    return 10.0 * power;
}

// `%g` drops trailing zeros, so 2000 reads "2k" and 500 reads "500".
std::string hzText(double hz) {
    char text[32];
    if (hz >= 1000.0) {
        std::snprintf(text, sizeof text, "%gk", hz / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%g", hz);
    }
    return text;
}

}  // namespace

void drawFrame(Canvas& canvas, const Panel& panel) {
    canvas.grey(0.15);
    // The half-pixel shift centres the one-pixel stroke on the pixels just outside the panel, so
    // the frame covers none of its cells.
    cairo_rectangle(canvas.cr(), panel.x - 0.5, panel.y - 0.5, panel.width + 1, panel.height + 1);
    cairo_set_line_width(canvas.cr(), 1.0);
    cairo_stroke(canvas.cr());
}

TimeAxis timeAxis(double seconds) {
    TimeAxis axis;
    // Written as a negation so that NaN also ends here, with a single tick at zero, before any
    // logarithm or division.
    if (!(seconds > 0.0)) {
        axis.label = "time (s)";
        axis.ticks.emplace_back(0.0, "0");
        return axis;
    }
    double scale = 1.0;  // the unit, in seconds
    double step = 0.0;
    if (seconds < 1.0) {
        scale = 0.001;
        axis.label = "time (ms)";
        // The step is chosen in milliseconds, where it looks round, then turned back into seconds,
        // the unit of every tick position.
        step = niceStep(seconds / scale, 10) * scale;
    } else if (seconds < 120.0) {
        axis.label = "time (s)";
        step = niceStep(seconds, 10);
    } else {
        axis.label = "time (min:s)";
        for (double candidate : {15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0}) {
            // The first candidate with at most ten steps wins: 400 s is 26.7 steps of 15 and 13.3
            // of 30, but 6.7 of 60, so 60.
            if (seconds / candidate <= 10.0) {
                step = candidate;
                break;
            }
        }
        // Above ten hours no candidate fits, so the step is picked in hours: 12 hours gives a raw
        // 1.2 and a step of 2 hours.
        if (step == 0.0) {
            step = niceStep(seconds / 3600.0, 10) * 3600.0;
        }
    }
    const double stepInUnits = step / scale;
    // A step of 0.05 has -log10 of 1.3 and gets 2 decimals. The 1e-9 keeps a step of 0.1 at one
    // decimal if its logarithm rounds slightly above 1.
    const int decimals =
        stepInUnits >= 1.0
            ? 0
            : std::min(9, static_cast<int>(std::ceil(-std::log10(stepInUnits) - 1e-9)));
    // The small addend saves the last tick when the quotient rounds to just under a whole number.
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

void drawTimeAxis(Canvas& canvas, const Panel& panel, double seconds) {
    canvas.grey(0.15);
    const TimeAxis axis = timeAxis(seconds);
    for (const auto& [at, text] : axis.ticks) {
        const double x = panel.x + at / seconds * panel.width;
        canvas.line(x, panel.y + panel.height, x, panel.y + panel.height + 5, 1.0);
        canvas.text(x, panel.y + panel.height + 18, text, 11, Canvas::kMiddle);
    }
    canvas.text(panel.x + panel.width, panel.y + panel.height + 34, axis.label, 11, Canvas::kEnd);
}

void drawFrequencyAxis(Canvas& canvas, const Panel& panel, double lowestHz, double highestHz) {
    // Equal ratios take equal heights: from 20 to 20000 Hz, 200 Hz lies a third of the way up.
    auto yOf = [&](double hz) {
        return panel.y + panel.height -
               std::log(hz / lowestHz) / std::log(highestHz / lowestHz) * panel.height;
    };
    canvas.grey(0.15);
    for (double decade = 10.0; decade <= highestHz; decade *= 10.0) {
        for (double factor : {1.0, 2.0, 5.0}) {
            const double hz = decade * factor;
            if (hz < lowestHz || hz > highestHz) {
                continue;
            }
            canvas.line(panel.x - 5, yOf(hz), panel.x, yOf(hz), 1.0);
            canvas.text(panel.x - 8, yOf(hz) + 4, hzText(hz), 11, Canvas::kEnd);
        }
    }
    canvas.verticalText(panel.x - 52, panel.y + panel.height / 2.0, "frequency (Hz)", 12);
}

}  // namespace envcli
