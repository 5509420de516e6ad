// The floor of the engine's speed: its loop-carried dependency chains alone, with nothing else.
//
// Per frame: the cutoff smoothing update (towards a given target at one fixed rate), what the
// filters need of the new cutoff, and, for both channels at once in one SSE register, the
// resonance feedback, the stage-1 input and the four stage updates, with all state in registers.
// No level, no table, no rate choice, no reset check, no block-end test: the least work that the
// recursion forces. The engine's time per frame over this one's is how close it runs to the limit.
#pragma once

#include <cstdint>

struct FloorState {
    float cutoff = 0.0f;
    float stageIn[4][2] = {};  // per stage, left and right
    float stageOut[4][2] = {};
};

// `targets` holds one smoothing target per frame.
void floorKernel(FloorState& state, const float* targets, const float* inLeft, const float* inRight,
                 float* outLeft, float* outRight, std::int32_t frames, float coeff,
                 float feedbackGain);
