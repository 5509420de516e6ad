// Numbers the user writes on the command line (--set's values, --mix, --quality): the whole
// text must be a finite number, and the refusals read the same for every option.
#pragma once

#include <string>

namespace envcli {

// The number a text spells as a whole, rounded to the nearest float. A magnitude below the
// smallest normal float is a number like any other: it rounds to a subnormal value or to 0
// (strtof reports ERANGE for it all the same). One beyond the largest float is too large.
struct NumberText {
    bool isNumber = false;
    bool tooLarge = false;
    float value = 0.0f;
};
NumberText parseNumber(const std::string& text);

// Why `text` is no number from `minimum` to `maximum` ("\"nan\" is not a number", "2 lies
// outside 0 to 1"), or empty when it is one.
std::string numberRefusal(const std::string& text, double minimum, double maximum);

// "0 to 1", "-60 to 0": a range as the refusals give it.
std::string rangeText(double minimum, double maximum);

}  // namespace envcli
