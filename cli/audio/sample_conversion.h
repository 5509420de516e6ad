// From the effect's float samples to the integers an integer encoding stores.
//
// A sample x becomes the code round(x * 2^(bits - 1)), rounded to nearest with ties to even,
// clipped to [-2^(bits - 1), 2^(bits - 1) - 1] rather than wrapped; NaN becomes 0. libsndfile then
// gets the code in the top bits of a short (8 to 16 bits) or an int (more), which it stores
// without rounding again. Reading divides by the same full scale, so integer audio that passes
// through unchanged comes back code for code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace envcli {

std::int32_t integerCode(float sample, int bits);

// `bits` from 1 to 16: each code shifted into the top of a short. Gives the count of samples
// that were clipped (whose rounded code lay outside the range).
std::size_t toShorts(const float* samples, std::size_t count, int bits, std::int16_t* out);
// `bits` from 17 to 32: each code shifted into the top of an int. Gives the count clipped.
std::size_t toInts(const float* samples, std::size_t count, int bits, std::int32_t* out);

}  // namespace envcli
