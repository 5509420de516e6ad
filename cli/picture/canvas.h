// A white picture to draw on (cairo, RGB): text in DejaVu Sans, lines, shades of grey, and the
// surface underneath for pixels written directly.
#pragma once

#include <cairo.h>

#include <string>

namespace envcli {

struct Rgb {
    double r, g, b;
};

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() { return cr_; }
    cairo_surface_t* surface() { return surface_; }

    enum Align { kStart, kMiddle, kEnd };
    // Text from outside is drawn as shownText (base/shown_text.h) makes it.
    void text(double x, double y, const std::string& text, double size, Align align = kStart,
              bool bold = false);
    void verticalText(double x, double y, const std::string& text, double size);
    void line(double x0, double y0, double x1, double y1, double width);
    void grey(double level) { cairo_set_source_rgb(cr_, level, level, level); }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

}  // namespace envcli
