// Number-to-text helpers of the base: decibels, hertz, milliseconds, decimals and integers. Any
// host thread. Each writes a text of at most 8 characters and its ending 0 into the caller's
// buffer of at least 9 bytes, and nothing else.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/audioeffect.h"
#include "frame/text_writing.h"

namespace {

constexpr int kTextBudget = 8;  // characters, without the ending 0
constexpr char kMinusInfinityText[] = "  -oo   ";

char digitChar(double digit) { return static_cast<char>('0' + static_cast<int>(digit)); }

// The integer digits of float2string's value: n, an integer from 0 to 99999999, made from the
// right into the end of a scratch buffer while the budget lasts. `used` counts the characters
// taken so far (sign and point) and grows by one for each digit.
struct IntegerDigits {
    char digits[kTextBudget] = {};
    int count = 0;
    // The budget ran out with the leading digit still to come: it takes the point's place.
    bool pointless = false;

    const char* first() const { return digits + kTextBudget - count; }
};

IntegerDigits integerDigitsOf(double n, int& used) {
    IntegerDigits integer;
    integer.digits[kTextBudget - ++integer.count] = digitChar(std::fmod(n, 10.0));
    used += 1;
    double r = n * 0.1;
    while (r >= 1.0 && used < kTextBudget) {
        integer.digits[kTextBudget - ++integer.count] = digitChar(std::fmod(r, 10.0));
        r = r * 0.1;
        used += 1;
    }
    integer.pointless = r >= 1.0;
    if (integer.pointless) {
        integer.digits[kTextBudget - ++integer.count] = digitChar(std::fmod(r, 10.0));
    }
    return integer;
}

// The fraction digits of v, cut, not rounded: `fractionCount` of them from the right, then the
// ending 0.
void writeFractionDigits(double v, int fractionCount, char* out) {
    double m = std::pow(10.0, fractionCount) * std::fmod(v, 1.0);
    for (int i = fractionCount - 1; i >= 0; --i) {
        if (m > 0.0) {
            out[i] = digitChar(std::fmod(m, 10.0));
            m = m * 0.1;
        } else {
            out[i] = '0';
        }
    }
    out[fractionCount] = 0;
}

}  // namespace

// A linear gain in decibels. No gain above 0 has a level: it shows as minus infinity.
void AudioEffect::dB2string(float value, char* text) {
    if (value > 0.0f) {
        float2string(static_cast<float>(20.0 * std::log10(static_cast<double>(value))), text);
    } else {
        writeText(kMinusInfinityText, text);
    }
}

// The frequency of a period of `samples` frames at the current rate.
void AudioEffect::Hz2string(float samples, char* text) {
    if (samples == 0.0f) {
        float2string(0.0f, text);
    } else {
        const double rate = getSampleRate();
        float2string(static_cast<float>(rate / static_cast<double>(samples)), text);
    }
}

// A duration of `samples` frames in milliseconds at the current rate.
void AudioEffect::ms2string(float samples, char* text) {
    const double rate = getSampleRate();
    float2string(static_cast<float>((1000.0 / rate) * static_cast<double>(samples)), text);
}

// The value in decimal, 8 characters: sign, integer digits, point, and as many fraction digits as
// fill the budget. Digits are cut, not rounded, so a float just below a decimal fraction shows its
// own digits (0.7 is "0.699999").
//
// Eight integer digits (seven after a minus sign) leave no room for the point: those values show
// their integer digits alone, the fraction cut ("12345678", "-1234567"). A value outside the range,
// infinite or not a number shows " Huge!  ".
void AudioEffect::float2string(float value, char* text) {
    double v = value;
    int used = 0;
    bool negative = false;

    if (v < 0.0) {
        negative = true;
        v = -v;
        used = 1;
        if (!(v <= 9999999.0)) {
            writeText(kHugeText, text);
            return;
        }
    } else if (!(v <= 99999999.0)) {  // also every value that is not a number
        writeText(kHugeText, text);
        return;
    }

    used += 1;  // the point

    const IntegerDigits integer = integerDigitsOf(std::floor(v), used);
    char* out = text;
    if (negative) {
        *out++ = '-';
    }
    std::memcpy(out, integer.first(), static_cast<std::size_t>(integer.count));
    out += integer.count;
    if (integer.pointless) {
        *out = 0;
        return;
    }
    *out++ = '.';

    if (used >= kTextBudget) {
        *out = 0;
        return;
    }
    writeFractionDigits(v, kTextBudget - used, out);
}

// The value right-aligned in seven columns; a longer one keeps its first 8 characters.
void AudioEffect::long2string(std::int32_t value, char* text) {
    if (value >= 100000000) {
        writeText(kHugeText, text);
        return;
    }
    char formatted[16];
    std::snprintf(formatted, sizeof(formatted), "%7d", static_cast<int>(value));
    formatted[kTextBudget] = 0;
    writeText(formatted, text);
}
