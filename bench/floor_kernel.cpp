// The floor kernel: see floor_kernel.h.
#include "bench/floor_kernel.h"

#include <emmintrin.h>

#include "dsp/filter_constants.h"

using filter_constants::kFeedbackReduction;
using filter_constants::kInputGain;
using filter_constants::kPreviousInputWeight;

void floorKernel(FloorState& state, const float* targets, const float* inLeft, const float* inRight,
                 float* outLeft, float* outRight, std::int32_t frames, float coeff,
                 float feedbackGain) {
    // State is worked on in locals and written back after the loop, so consecutive calls continue
    // one recursion however the signal is cut into blocks.
    float cutoff = state.cutoff;
    __m128 in[4];
    __m128 out[4];
    for (int s = 0; s < 4; ++s) {
        in[s] = _mm_setr_ps(state.stageIn[s][0], state.stageIn[s][1], 0.0f, 0.0f);
        out[s] = _mm_setr_ps(state.stageOut[s][0], state.stageOut[s][1], 0.0f, 0.0f);
    }
    const __m128 previousWeight = _mm_set1_ps(kPreviousInputWeight);

    for (std::int32_t i = 0; i < frames; ++i) {
        // Moves the cutoff a fraction `coeff` of the way to the target: from 0.2 towards 1.0 at
        // 0.00036 it becomes 0.200288. The next frame needs this result, which makes it a
        // loop-carried chain.
        cutoff = cutoff + coeff * (targets[i] - cutoff);
        const float q = cutoff * cutoff;
        const __m128 feedback = _mm_set1_ps(feedbackGain * (1.0f - kFeedbackReduction * q));
        const __m128 inputGain = _mm_set1_ps(kInputGain * q * q);
        const __m128 k = _mm_set1_ps(1.0f - cutoff);

        const __m128 x = _mm_unpacklo_ps(_mm_load_ss(inLeft + i), _mm_load_ss(inRight + i));
        // out[3] still holds the previous frame's last stage here, so the feedback is one frame
        // late.
        __m128 v = _mm_mul_ps(_mm_sub_ps(x, _mm_mul_ps(out[3], feedback)), inputGain);
        for (int s = 0; s < 4; ++s) {
            const __m128 y =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(previousWeight, in[s]), _mm_mul_ps(k, out[s])), v);
            // Stored after y has read the old in[s]; the next frame needs this frame's stage input
            // as its previous one.
            in[s] = v;
            out[s] = y;
            v = y;
        }
        _mm_store_ss(outLeft + i, v);
        // The shuffle brings lane 1, the right channel, down to lane 0, the lane that _mm_store_ss
        // writes.
        _mm_store_ss(outRight + i, _mm_shuffle_ps(v, v, 1));
    }

    state.cutoff = cutoff;
    for (int s = 0; s < 4; ++s) {
        float lanes[4];
        _mm_storeu_ps(lanes, in[s]);
        state.stageIn[s][0] = lanes[0];
        state.stageIn[s][1] = lanes[1];
        _mm_storeu_ps(lanes, out[s]);
        state.stageOut[s][0] = lanes[0];
        state.stageOut[s][1] = lanes[1];
    }
}
