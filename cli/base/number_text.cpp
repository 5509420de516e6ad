// Numbers the user writes on the command line, read whole, with the same refusals everywhere.
#include "cli/base/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace envcli {

NumberText parseNumber(const std::string& text) {
    NumberText number;
    if (text.empty()) {
        return number;
    }
    // strtof sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // mislead the test below.
    errno = 0;
    char* end = nullptr;
    number.value = std::strtof(text.c_str(), &end);
    // "1.5x" stops at the x and is refused.
    number.isNumber = end == text.c_str() + text.size();
    // "1e39" is infinite with ERANGE, "inf" is infinite without it, and "1e-50" has ERANGE but is
    // finite.
    number.tooLarge = number.isNumber && errno == ERANGE && std::isinf(number.value);
    return number;
}

std::string rangeText(double minimum, double maximum) {
    char text[64];
    std::snprintf(text, sizeof text, "%g to %g", minimum, maximum);
    return text;
}

std::string numberRefusal(const std::string& text, double minimum, double maximum) {
    const NumberText number = parseNumber(text);
    if (number.tooLarge) {
        return "\"" + text + "\" is too large for a float";
    }
    // Catches "inf" and "nan", which strtof reads whole.
    if (!number.isNumber || !std::isfinite(number.value)) {
        return "\"" + text + "\" is not a number";
    }
    // The rounded float is compared: "1.00000001" becomes 1 and passes a maximum of 1.
    if (!(number.value >= minimum && number.value <= maximum)) {
        return text + " lies outside " + rangeText(minimum, maximum);
    }
    return std::string();
}

}  // namespace envcli
