#include "cli/picture/panel.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace envcli {

namespace {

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

// Ticks in seconds for short audio; for long audio, steps that read well as minutes.
double timeStep(double seconds) {
    if (seconds < 120.0) {
        return niceStep(seconds, 10);
    }
    for (double step : {15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0}) {
        if (seconds / step <= 10.0) {
            return step;
        }
    }
    return niceStep(seconds / 3600.0, 10) * 3600.0;
}

std::string secondsText(double seconds, double step) {
    char text[32];
    if (step >= 15.0) {
        const int whole = static_cast<int>(std::lround(seconds));
        std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
    } else if (step >= 1.0) {
        std::snprintf(text, sizeof text, "%.0f", seconds);
    } else {
        std::snprintf(text, sizeof text, "%.1f", seconds);
    }
    return text;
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

}  // namespace

void drawFrame(Canvas& canvas, const Panel& panel) {
    canvas.grey(0.15);
    cairo_rectangle(canvas.cr(), panel.x - 0.5, panel.y - 0.5, panel.width + 1, panel.height + 1);
    cairo_set_line_width(canvas.cr(), 1.0);
    cairo_stroke(canvas.cr());
}

void drawTimeAxis(Canvas& canvas, const Panel& panel, double seconds) {
    canvas.grey(0.15);
    const double step = timeStep(seconds);
    for (double t = 0.0; t <= seconds + 1e-9; t += step) {
        const double x = panel.x + t / seconds * panel.width;
        canvas.line(x, panel.y + panel.height, x, panel.y + panel.height + 5, 1.0);
        canvas.text(x, panel.y + panel.height + 18, secondsText(t, step), 11, Canvas::kMiddle);
    }
    canvas.text(panel.x + panel.width, panel.y + panel.height + 34,
                step >= 15.0 ? "time (min:s)" : "time (s)", 11,
                Canvas::kEnd);
}

void drawFrequencyAxis(Canvas& canvas, const Panel& panel, double lowestHz, double highestHz) {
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
