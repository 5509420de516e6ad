// The audio engine's values: four single-precision lanes, and the running state a block keeps in
// them from one sample frame to the next. For dsp/engine.cpp and the headers of its parts alone.
#pragma once

#include <cstdint>

// Every helper of the sample frame is inlined: a call would take the state out of registers.
#define ENGINE_INLINE inline __attribute__((always_inline))

namespace {

// Four single-precision lanes. Every operation on them is the same single-precision operation
// on each lane, so a lane's results are exactly those of the same arithmetic on plain floats.
// Channel values hold the left channel in lane 0 and the right one in lane 1 (lanes 2 and 3 stay
// 0); values both channels share stand in every lane.
typedef float Lanes __attribute__((vector_size(16)));
// Where the float arithmetic runs on the x87 unit, GCC does the lanes one by one and warns that
// passing them by value would be an ABI of its own: these helpers are always inlined and never
// cross a call, so the warning does not apply.
#if defined(__GNUC__) && !defined(__clang__) && !defined(__SSE__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

ENGINE_INLINE Lanes stereo(float left, float right) { return Lanes{left, right, 0.0f, 0.0f}; }
ENGINE_INLINE Lanes shared(float value) { return Lanes{value, value, value, value}; }

// Both channels' filters while a block runs.
struct Ladders {
    Lanes stage1In, stage1Out;
    Lanes stage2In, stage2Out;
    Lanes stage3In, stage3Out;
    Lanes stage4In, stage4Out;
};

// What a block carries from one sample frame to the next: the smoothed cutoff (in every lane),
// both channels' filters, and the count of resets applied.
struct RunningState {
    Lanes cutoff;
    Ladders ladders;
    std::uint32_t applied;
};

}  // namespace
