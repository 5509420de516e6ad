// A canvas written as a PNG file, whole or not at all.
#include "cli/picture/png_file.h"

#include <cairo.h>

#include <cstdio>

#include "cli/base/errors.h"
#include "cli/outputs/atomic_output.h"

namespace envcli {

namespace {

// `closure` is the open FILE that `writePng` hands to cairo. A short write becomes an error
// status, which cairo passes back as the result of the whole PNG write.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

void writePng(Canvas& canvas, AtomicOutput& file) {
    // Errors name the final path, the one the user knows, while the bytes go to `writePath()`.
    const std::string& path = file.finalPath();
    std::FILE* out = std::fopen(file.writePath().c_str(), "wb");
    if (out == nullptr) {
        throw CliError(path + ": cannot write the picture");
    }
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(canvas.surface(), appendBytes, out);
    // Closed before either result is checked, so the handle is released on failure too; closing
    // also flushes buffered bytes, which can fail by itself.
    const bool closed = std::fclose(out) == 0;
    if (status != CAIRO_STATUS_SUCCESS || !closed) {
        throw CliError(path + ": cannot write the picture: " + cairo_status_to_string(status));
    }
}

}  // namespace envcli
