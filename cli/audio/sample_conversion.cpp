// From the effect's float samples to the integers an integer encoding stores.
#include "cli/audio/sample_conversion.h"

#include <cmath>

namespace envcli {

std::int32_t integerCode(float sample, int bits) {
    const double scale = std::ldexp(1.0, bits - 1);
    const double scaled = static_cast<double>(sample) * scale;
    if (std::isnan(scaled)) {
        return 0;
    }
    // Clipping first keeps the rounding inside the range; both limits are exact in a double.
    const double clipped = scaled < -scale ? -scale : (scaled > scale - 1.0 ? scale - 1.0 : scaled);
    // Adding and taking away 1.5 * 2^52 leaves a whole number, rounded as the FPU rounds: to
    // nearest, ties to even (exact for |x| < 2^51; the project builds without fast-math, so the
    // two steps stay). It is the same as nearbyint, without a library call per sample.
    constexpr double kRounder = 6755399441055744.0;
    return static_cast<std::int32_t>((clipped + kRounder) - kRounder);
}

std::size_t toShorts(const float* samples, std::size_t count, int bits, std::int16_t* out) {
    // The same steps as integerCode in float, which holds every product exactly at these
    // depths, so that the loop runs on whole vectors: 1.5 * 2^23 rounds what lies below 2^22.
    const int shift = 16 - bits;
    const float scale = std::ldexp(1.0f, bits - 1);
    constexpr float kRounder = 12582912.0f;
    std::size_t clipped = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float scaled = samples[i] * scale;
        scaled = scaled == scaled ? scaled : 0.0f;  // NaN
        // Clipped where rounding would leave the range: from scale - 0.5 (which rounds up, to
        // even) and below -scale - 0.5.
        clipped += (scaled >= scale - 0.5f) | (scaled < -scale - 0.5f);
        scaled = scaled < -scale ? -scale : (scaled > scale - 1.0f ? scale - 1.0f : scaled);
        const auto code = static_cast<std::int32_t>((scaled + kRounder) - kRounder);
        out[i] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<std::uint32_t>(code) << shift));
    }
    return clipped;
}

std::size_t toInts(const float* samples, std::size_t count, int bits, std::int32_t* out) {
    const int shift = 32 - bits;
    const double scale = std::ldexp(1.0, bits - 1);
    std::size_t clipped = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double scaled = static_cast<double>(samples[i]) * scale;
        clipped += (scaled >= scale - 0.5) | (scaled < -scale - 0.5);
        const auto code = static_cast<std::uint32_t>(integerCode(samples[i], bits));
        out[i] = static_cast<std::int32_t>(code << shift);
    }
    return clipped;
}

}  // namespace envcli
