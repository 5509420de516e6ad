// The base's number-to-text helpers, on an effect class of the tests' own. Only dB2string is
// reachable through the record (the Threshold display); the texts all are checked here.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frame/audioeffect.h"
#include "tests/support/guarded_text.h"

namespace {

using envtest::GuardedText;

// The tests here call the text helpers directly on an effect that has a null host callback and
// whose process does nothing, so the texts depend only on the argument and the object's sample
// rate. Each result goes into a guarded buffer made for that one call and is compared as text or
// checked for length. Tests that set no rate rely on the base class starting at 44100 Hz:
// Hz2string(100) must give 441.0000.
class PlainEffect : public AudioEffect {
public:
    PlainEffect() : AudioEffect(nullptr, 1, 1) {}
    void process(float**, float**, std::int32_t) override {}
};

// Records what the other helpers hand to float2string, and runs at a rate of its own choosing.
class ReplacingEffect : public PlainEffect {
public:
    // Writes a text no real conversion gives, so an "x" in the caller's buffer proves the helper
    // went through this override.
    void float2string(float value, char* text) override {
        handed.push_back(value);
        text[0] = 'x';
        text[1] = 0;
    }
    // Differs from the base's 44100 so that a helper bypassing this override shows up:
    // Hz2string(3) hands on 16000 here, but would hand on 14700 at the base's rate.
    float getSampleRate() override { return 48000.0f; }

    // Values in call order, already rounded to float by the parameter type.
    std::vector<float> handed;
};

// The ending 0 is not counted, so a full text takes nine bytes.
constexpr std::size_t kTextChars = 8;

std::string written(const std::function<void(char*)>& write) {
    GuardedText buffer;
    write(buffer.data());
    return buffer.text(kTextChars);
}

// Whether a writer kept to 8 characters, its ending 0 and nothing past it.
testing::AssertionResult keptToNineBytes(const std::function<void(char*)>& write) {
    GuardedText buffer;
    write(buffer.data());
    return buffer.keptTo(kTextChars);
}

struct FloatCase {
    float value;
    const char* text;
};

TEST(Float2String, CutsDigitsToEightCharacters) {
    // Digits are cut, never rounded: 0.7f is really 0.69999998..., hence 0.699999. A minus sign
    // uses one of the eight places, and a seven-digit integer leaves room for the point alone.
    // Negative zero loses its sign, while -1e-45f keeps it although all its visible digits are
    // zero.
    const FloatCase cases[] = {
        {0.0f, "0.000000"},       {-0.0f, "0.000000"},      {1.0f, "1.000000"},
        {15.0f, "15.00000"},      {127.0f, "127.0000"},     {0.25f, "0.250000"},
        {0.7f, "0.699999"},       {3.14159f, "3.141590"},   {0.001f, "0.001000"},
        {-0.5f, "-0.50000"},      {-52.5f, "-52.5000"},     {1234.5678f, "1234.567"},
        {44100.0f, "44100.00"},   {1234567.0f, "1234567."}, {9999999.0f, "9999999."},
        {-999999.0f, "-999999."}, {1e-45f, "0.000000"},     {-1e-45f, "-0.00000"},
    };
    PlainEffect effect;
    for (const FloatCase& c : cases) {
        EXPECT_EQ(written([&](char* t) { effect.float2string(c.value, t); }), c.text) << c.value;
    }
}

// Eight integer digits, or seven after a minus sign, fill the budget without a point; the
// leading digit is kept and the fraction is cut.
TEST(Float2String, EightIntegerDigitsKeepTheLeadingDigit) {
    // 99999992 is the largest float below 100000000, since floats of that size are 8 apart;
    // -9999999 is the last whole number that fits beside a sign.
    const FloatCase cases[] = {
        {10000000.0f, "10000000"}, {12345678.0f, "12345678"}, {16777216.0f, "16777216"},
        {99999992.0f, "99999992"}, {-1000000.0f, "-1000000"}, {-1234567.5f, "-1234567"},
        {-9999999.0f, "-9999999"},
    };
    PlainEffect effect;
    for (const FloatCase& c : cases) {
        EXPECT_EQ(written([&](char* t) { effect.float2string(c.value, t); }), c.text) << c.value;
    }
}

TEST(Float2String, OutOfRangeAndNonNumbersAreHuge) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PlainEffect effect;
    for (float value :
         {100000000.0f, -10000000.0f, 1e30f, -1e30f, FLT_MAX, -FLT_MAX, inf, -inf, nan, -nan}) {
        EXPECT_EQ(written([&](char* t) { effect.float2string(value, t); }), " Huge!  ") << value;
    }
}

// Wrapping each call in a function lets helpers taking floats and integers share one table; call
// only labels a failure.
struct HelperCase {
    const char* call;
    std::function<void(AudioEffect&, char*)> write;
    const char* text;
};

TEST(ValueTexts, DecibelsHertzMillisecondsAndIntegers) {
    const HelperCase cases[] = {
        {"dB2string(1)", [](AudioEffect& e, char* t) { e.dB2string(1.0f, t); }, "0.000000"},
        {"dB2string(0.5)", [](AudioEffect& e, char* t) { e.dB2string(0.5f, t); }, "-6.02059"},
        {"dB2string(0.1)", [](AudioEffect& e, char* t) { e.dB2string(0.1f, t); }, "-20.0000"},
        {"dB2string(0.001)", [](AudioEffect& e, char* t) { e.dB2string(0.001f, t); }, "-60.0000"},
        {"dB2string(10^-2.625)", [](AudioEffect& e, char* t) { e.dB2string(0.0023713738f, t); },
         "-52.5000"},
        {"dB2string(0)", [](AudioEffect& e, char* t) { e.dB2string(0.0f, t); }, "  -oo   "},
        {"dB2string(-1)", [](AudioEffect& e, char* t) { e.dB2string(-1.0f, t); }, "  -oo   "},
        {"Hz2string(100)", [](AudioEffect& e, char* t) { e.Hz2string(100.0f, t); }, "441.0000"},
        {"Hz2string(1)", [](AudioEffect& e, char* t) { e.Hz2string(1.0f, t); }, "44100.00"},
        {"Hz2string(0)", [](AudioEffect& e, char* t) { e.Hz2string(0.0f, t); }, "0.000000"},
        {"Hz2string(-0)", [](AudioEffect& e, char* t) { e.Hz2string(-0.0f, t); }, "0.000000"},
        {"ms2string(44100)", [](AudioEffect& e, char* t) { e.ms2string(44100.0f, t); }, "1000.000"},
        {"ms2string(441)", [](AudioEffect& e, char* t) { e.ms2string(441.0f, t); }, "10.00000"},
        {"ms2string(1)", [](AudioEffect& e, char* t) { e.ms2string(1.0f, t); }, "0.022675"},
        {"long2string(0)", [](AudioEffect& e, char* t) { e.long2string(0, t); }, "      0"},
        {"long2string(-5)", [](AudioEffect& e, char* t) { e.long2string(-5, t); }, "     -5"},
        {"long2string(12345678)", [](AudioEffect& e, char* t) { e.long2string(12345678, t); },
         "12345678"},
        {"long2string(99999999)", [](AudioEffect& e, char* t) { e.long2string(99999999, t); },
         "99999999"},
        {"long2string(100000000)", [](AudioEffect& e, char* t) { e.long2string(100000000, t); },
         " Huge!  "},
        {"long2string(-12345678)", [](AudioEffect& e, char* t) { e.long2string(-12345678, t); },
         "-1234567"},
        {"long2string(INT32_MIN)", [](AudioEffect& e, char* t) { e.long2string(INT32_MIN, t); },
         "-2147483"},
    };
    PlainEffect effect;
    for (const HelperCase& c : cases) {
        EXPECT_EQ(written([&](char* t) { c.write(effect, t); }), c.text) << c.call;
    }
}

// The rate is the object's current one; at 0 Hz a duration is infinite or not a number.
TEST(ValueTexts, FollowTheSampleRate) {
    PlainEffect effect;
    effect.setSampleRate(1000.0f);
    EXPECT_EQ(written([&](char* t) { effect.Hz2string(4.0f, t); }), "250.0000");
    EXPECT_EQ(written([&](char* t) { effect.ms2string(3.0f, t); }), "3.000000");
    // 1000 / 0 is infinity; times 3 it stays infinite, and times 0 it is not a number. Hz2string
    // divides the rate by its argument instead, so it gives plain zero.
    effect.setSampleRate(0.0f);
    EXPECT_EQ(written([&](char* t) { effect.Hz2string(4.0f, t); }), "0.000000");
    EXPECT_EQ(written([&](char* t) { effect.ms2string(3.0f, t); }), " Huge!  ");
    EXPECT_EQ(written([&](char* t) { effect.ms2string(0.0f, t); }), " Huge!  ");
}

// An effect class that replaces float2string or getSampleRate changes the other helpers' texts;
// the value they hand on is worked out in double precision and then rounded to a float.
TEST(ValueTexts, GoThroughTheObjectsOwnFloat2StringAndRate) {
    ReplacingEffect effect;
    char text[16];
    effect.dB2string(0.5f, text);
    EXPECT_STREQ(text, "x");
    effect.Hz2string(3.0f, text);
    effect.ms2string(7.0f, text);
    // A zero argument skips the division but still passes through float2string, unlike the zero
    // level below.
    effect.Hz2string(0.0f, text);
    // Compared exactly, so the order of operations matters: the milliseconds factor 1000 / 48000
    // is formed first, then multiplied by 7.
    const std::vector<float> expected = {
        static_cast<float>(20.0 * std::log10(0.5)),
        static_cast<float>(48000.0 / 3.0),
        static_cast<float>((1000.0 / 48000.0) * 7.0),
        0.0f,
    };
    EXPECT_EQ(effect.handed, expected);

    effect.dB2string(0.0f, text);  // minus infinity needs no digits
    EXPECT_STREQ(text, "  -oo   ");
    EXPECT_EQ(effect.handed.size(), expected.size());
}

// Whatever the number, no helper writes more than 8 characters and the ending 0.
TEST(ValueTexts, ExtremeValuesStayInNineBytes) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {1e30f,   -1e30f,   FLT_MAX, -FLT_MAX, inf,  -inf, nan,
                            FLT_MIN, -FLT_MIN, 1e-45f,  -1e-45f,  0.0f, 1.0f, -99999999.0f};
    PlainEffect effect;
    for (float rate : {44100.0f, 0.0f, 1e-30f, -44100.0f}) {
        effect.setSampleRate(rate);
        for (float v : values) {
            SCOPED_TRACE(testing::Message() << "value " << v << " at rate " << rate);
            EXPECT_TRUE(keptToNineBytes([&](char* t) { effect.dB2string(v, t); }));
            EXPECT_TRUE(keptToNineBytes([&](char* t) { effect.Hz2string(v, t); }));
            EXPECT_TRUE(keptToNineBytes([&](char* t) { effect.ms2string(v, t); }));
            EXPECT_TRUE(keptToNineBytes([&](char* t) { effect.float2string(v, t); }));
        }
    }
    for (std::int32_t v : {INT32_MIN, INT32_MIN + 1, -10000000, INT32_MAX, 99999999}) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(keptToNineBytes([&](char* t) { effect.long2string(v, t); }));
    }
}

}  // namespace
