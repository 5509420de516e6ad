// The progress line at every width a terminal may have: never wider than the terminal (or the
// cursor wraps and every redraw becomes a new line), never a UTF-8 character cut in two.
#include <gtest/gtest.h>

#include <string>

#include "cli/commands/progress.h"

namespace {

bool wholeUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(ProgressLine, FitsEveryWidth) {
    std::string umlauts;
    for (int i = 0; i < 60; ++i) {
        umlauts += "\xc3\xbc";  // ü
    }
    for (const std::string& label :
         {std::string("in.wav"), std::string(300, 'x') + ".wav", "plug " + umlauts + ".flac"}) {
        for (const std::string& note : {std::string(), std::string("12/300 files")}) {
            for (std::int64_t total : {std::int64_t{1000000}, std::int64_t{-1}}) {
                for (int width = 1; width <= 200; ++width) {
                    const std::string line =
                        envcli::ProgressBar::line(label, 123456, total, note, width);
                    EXPECT_LE(line.size(), static_cast<std::size_t>(std::max(width - 1, 8)))
                        << width << ": " << line;
                    EXPECT_TRUE(wholeUtf8(line)) << width << ": " << line;
                }
            }
        }
    }
    // Room enough: the whole label, a bar and the share done.
    EXPECT_EQ(envcli::ProgressBar::line("in.wav", 500, 1000, "", 80),
              "in.wav [################----------------]  50%");
    EXPECT_EQ(envcli::ProgressBar::line("in.wav", 500, -1, "", 80), "in.wav 500 frames");
}

}  // namespace
