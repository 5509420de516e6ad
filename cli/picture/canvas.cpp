// A white picture to draw on with cairo: text, lines, shades of grey and pixels.
#include "cli/picture/canvas.h"

#include <cmath>

#include "cli/base/shown_text.h"

namespace envcli {

Canvas::Canvas(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
      cr_(cairo_create(surface_)) {
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr_, 1.0, 1.0, 1.0);
    cairo_paint(cr_);
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Canvas::text(double x, double y, const std::string& text, double size, Align align,
                  bool bold) {
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    // Text that is not UTF-8 (a file name, say) would stop cairo drawing any text at all.
    const std::string shown = shownText(text);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, shown.c_str(), &extents);
    double left = x;
    if (align == kMiddle)
        left -= extents.x_advance / 2.0;
    if (align == kEnd)
        left -= extents.x_advance;
    cairo_move_to(cr_, left, y);
    cairo_show_text(cr_, shown.c_str());
}

void Canvas::verticalText(double x, double y, const std::string& text, double size) {
    // Without the save and restore, the shift and the turn would apply to later drawing as well.
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    // acos(0) is a quarter turn; negated, it makes the text read from bottom to top.
    cairo_rotate(cr_, -std::acos(0.0));
    this->text(0.0, 0.0, text, size, kMiddle);
    cairo_restore(cr_);
}

void Canvas::line(double x0, double y0, double x1, double y1, double width) {
    cairo_set_line_width(cr_, width);
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    cairo_stroke(cr_);
}

}  // namespace envcli
