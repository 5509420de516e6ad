// The audio engine: per stereo sample frame the level picks a cutoff table entry, the smoothed
// cutoff moves towards it at the raise or the decay rate, and each channel runs through its own
// four-stage resonant low-pass filter at that cutoff.
//
// process and processReplacing share one kernel; they differ only in how a filter output meets
// the host's output sample (added to it, or put in its place).
//
// Speed: a sample frame is bound by its recursion, the output of stage 4 feeding the next one's
// stage 1. The two channels run side by side in the lanes of one SSE register, the values they
// share (cutoff, feedback, input gain, k) are kept in every lane, and the raise-or-decay choice is
// made with a mask, so that nothing but that recursion sets the pace.
//
// Threads: the audio thread runs the kernel while a host's other threads may change parameters,
// programs and the sample rate. The coefficients and the table entry are read afresh in every
// sample frame, so a change takes effect from the next one. The running state (smoothed cutoff
// and both ladders) is kept in registers for the length of a block and stored at its end. A
// program selection clears the stored state and counts a reset in `resetCount`; the kernel
// compares that count with the last one it applied before every sample frame, and clears the
// state it holds at once when they differ. So a reset requested while a block runs is applied, in
// full, from the next sample frame, and the block's own state stored at its end never undoes it.
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE_MATH__)
#include <emmintrin.h>
#endif

#include "dsp/audio_float_environment.h"
#include "dsp/filter_constants.h"
#include "dsp/ladder_state.h"
#include "effect/envelopefilter.h"

// Every helper of the sample frame is inlined: a call would take the state out of registers.
#define ENGINE_INLINE inline __attribute__((always_inline))

namespace {

// Constants of the sample frame, the nearest single-precision values where not exact; the
// filter's own stand in dsp/filter_constants.h, shared with the benchmark's floor kernel.
constexpr float kLevelScale = 128.0f;
constexpr std::int32_t kLastIndex = 127;
using filter_constants::kFeedbackReduction;
using filter_constants::kInputGain;
using filter_constants::kPreviousInputWeight;
// Sample frames whose table indices are worked out together, ahead of the sample frames
// themselves.
constexpr std::int32_t kStretch = 64;
// The silence bound of the block end: the smallest positive normal float, 2^-126.
constexpr float kSilence = std::numeric_limits<float>::min();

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

ENGINE_INLINE Ladders load(const LadderState& left, const LadderState& right) {
    return {stereo(left.stage1In, right.stage1In), stereo(left.stage1Out, right.stage1Out),
            stereo(left.stage2In, right.stage2In), stereo(left.stage2Out, right.stage2Out),
            stereo(left.stage3In, right.stage3In), stereo(left.stage3Out, right.stage3Out),
            stereo(left.stage4In, right.stage4In), stereo(left.stage4Out, right.stage4Out)};
}

ENGINE_INLINE void store(LadderState& left, LadderState& right, const Ladders& l) {
    left.stage1In = l.stage1In[0];
    left.stage1Out = l.stage1Out[0];
    left.stage2In = l.stage2In[0];
    left.stage2Out = l.stage2Out[0];
    left.stage3In = l.stage3In[0];
    left.stage3Out = l.stage3Out[0];
    left.stage4In = l.stage4In[0];
    left.stage4Out = l.stage4Out[0];
    right.stage1In = l.stage1In[1];
    right.stage1Out = l.stage1Out[1];
    right.stage2In = l.stage2In[1];
    right.stage2Out = l.stage2Out[1];
    right.stage3In = l.stage3In[1];
    right.stage3Out = l.stage3Out[1];
    right.stage4In = l.stage4In[1];
    right.stage4Out = l.stage4Out[1];
}

// The silent state of both channels, member by member (which keeps the ladders in registers).
ENGINE_INLINE void clear(Ladders& s) {
    const Lanes silent = {};
    s.stage1In = silent;
    s.stage1Out = silent;
    s.stage2In = silent;
    s.stage2Out = silent;
    s.stage3In = silent;
    s.stage3Out = silent;
    s.stage4In = silent;
    s.stage4Out = silent;
}

// The larger magnitude of the two; the right one when they are equal, the left one when either
// is not a number. Written as "greater than", one instruction on SSE: for equal magnitudes both
// choices are the same value.
ENGINE_INLINE float levelOf(float left, float right) {
    const float aL = std::fabs(left);
    const float aR = std::fabs(right);
    return aR > aL ? aR : aL;
}

// Rounds in the current rounding mode, as one instruction where the float arithmetic is SSE.
ENGINE_INLINE std::int32_t roundToInteger(float value) {
#if defined(__SSE_MATH__)
    return _mm_cvtss_si32(_mm_set_ss(value));
#else
    return static_cast<std::int32_t>(std::lrint(value));
#endif
}

// level × 128 rounded in the current rounding mode, 127 for 128 or more, 0 for a level that is
// infinite or not a number. Every case outside the table is decided on the float before it is
// converted, so the conversion only ever sees values from 0 to 127.
ENGINE_INLINE std::int32_t tableIndex(float level) {
    if (!(level <= std::numeric_limits<float>::max())) {
        return 0;
    }
    const float scaled = level * kLevelScale;
    if (scaled >= static_cast<float>(kLastIndex)) {  // rounds to 127 or 128 in any mode
        return kLastIndex;
    }
    return roundToInteger(scaled);
}

// The table index of each sample frame of a stretch of input, decided ahead of the sample frames
// that use it: it depends on the input alone. Four sample frames at a time with SSE, in exactly
// the steps of tableIndex(levelOf(...)): magnitudes; the larger, or the left one when either is
// not a number (maxps gives its second operand then); 0 unless the level is at most the largest
// float; 127 where level × 128 is 127 or more; otherwise level × 128 rounded in the current
// rounding mode.
// Not inlined: its constants would crowd the registers the sample-frame loop needs.
__attribute__((noinline)) void tableIndices(const float* left, const float* right, std::int32_t count,
                                std::int32_t* index) {
    std::int32_t i = 0;
#if defined(__SSE_MATH__)
    const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    const __m128 scale = _mm_set1_ps(kLevelScale);
    const __m128 last = _mm_set1_ps(static_cast<float>(kLastIndex));
    const __m128i lastIndex = _mm_set1_epi32(kLastIndex);
    for (; i + 4 <= count; i += 4) {
        const __m128 aL = _mm_and_ps(_mm_loadu_ps(left + i), magnitudeBits);
        const __m128 aR = _mm_and_ps(_mm_loadu_ps(right + i), magnitudeBits);
        const __m128 level = _mm_max_ps(aR, aL);
        const __m128i finite = _mm_castps_si128(_mm_cmple_ps(level, largest));
        const __m128 scaled = _mm_mul_ps(level, scale);
        const __m128i atLast = _mm_castps_si128(_mm_cmpge_ps(scaled, last));
        const __m128i rounded = _mm_cvtps_epi32(scaled);
        const __m128i chosen = _mm_or_si128(_mm_and_si128(atLast, lastIndex),
                                            _mm_andnot_si128(atLast, rounded));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + i), _mm_and_si128(finite, chosen));
    }
#endif
    for (; i < count; ++i) {
        index[i] = tableIndex(levelOf(left[i], right[i]));
    }
}

// The smoothing coefficient: decay while the target is not above the cutoff, raise otherwise (a
// difference that is not a number too). Chosen by a mask, not a branch: the choice flips with
// the level all the time, and a branch would be mispredicted as often.
ENGINE_INLINE Lanes rateFor(Lanes diff, Lanes raise, Lanes decay) {
    return diff <= 0.0f ? decay : raise;
}

// One stage: the weighted previous input plus the previous output times k, then this input.
ENGINE_INLINE Lanes stage(Lanes& previousIn, Lanes& previousOut, Lanes in, Lanes k) {
    const Lanes out = (kPreviousInputWeight * previousIn + k * previousOut) + in;
    previousIn = in;
    previousOut = out;
    return out;
}

// One sample frame of both filters: resonance feedback from the last output, input gain, four
// stages.
ENGINE_INLINE Lanes filter(Ladders& s, Lanes x, Lanes feedback, Lanes inputGain, Lanes k) {
    const Lanes d = x - s.stage4Out * feedback;
    const Lanes u = d * inputGain;
    const Lanes y1 = stage(s.stage1In, s.stage1Out, u, k);
    const Lanes y2 = stage(s.stage2In, s.stage2Out, y1, k);
    const Lanes y3 = stage(s.stage3In, s.stage3Out, y2, k);
    return stage(s.stage4In, s.stage4Out, y3, k);
}

// A channel whose output has fallen to the silence bound (or is not a number) is made silent.
// So is one whose output is infinite: carried into the next block it could only give non-numbers
// there, so the channel starts that block clean instead, as it would after a non-number.
ENGINE_INLINE void endOfBlock(Ladders& s) {
    const Lanes magnitude = stereo(std::fabs(s.stage4Out[0]), std::fabs(s.stage4Out[1]));
    // All bits set in the lanes that keep their state.
    const auto sounding = (magnitude > kSilence) & (magnitude <= std::numeric_limits<float>::max());
    const Lanes silent = {};
    s.stage1In = sounding ? s.stage1In : silent;
    s.stage1Out = sounding ? s.stage1Out : silent;
    s.stage2In = sounding ? s.stage2In : silent;
    s.stage2Out = sounding ? s.stage2Out : silent;
    s.stage3In = sounding ? s.stage3In : silent;
    s.stage3Out = sounding ? s.stage3Out : silent;
    s.stage4In = sounding ? s.stage4In : silent;
    s.stage4Out = sounding ? s.stage4Out : silent;
}

// The smoothed cutoff stays finite for any parameter values in 0..1 at a plausible sample rate.
// Values outside that range can drive it to infinity or to a non-number, from which it would
// never come back, not even once the host has sent sound values again; such a cutoff starts the
// next block from 0, as after a program selection.
ENGINE_INLINE float cutoffForNextBlock(float cutoff) {
    return std::isfinite(cutoff) ? cutoff : 0.0f;
}

struct Accumulate {
    static float put(float out, float y) { return out + y; }
};

struct Replace {
    static float put(float, float y) { return y; }
};

}  // namespace

// The audio thread.
void EnvelopeFilter::process(float** inputs, float** outputs, std::int32_t sampleFrames) {
    runEngine<Accumulate>(inputs, outputs, sampleFrames);
}

// The audio thread.
void EnvelopeFilter::processReplacing(float** inputs, float** outputs,
                                      std::int32_t sampleFrames) {
    runEngine<Replace>(inputs, outputs, sampleFrames);
}

// A negative count is taken as 0: no sample frame, only the block-end test.
//
// The first stretch's table indices are worked out before the running state is loaded, so that
// a block of up to kStretch frames makes its one call of tableIndices with nothing in registers
// to keep across it (every vector register is the caller's to save); the engine's own count of
// applied resets stays in a register for the length of the block.
template <typename Output>
void EnvelopeFilter::runEngine(float** inputs, float** outputs, std::int32_t sampleFrames) {
    const AudioFloatEnvironment singlePrecision;

    const float* inLeft = inputs[0];
    const float* inRight = inputs[1];
    float* outLeft = outputs[0];
    float* outRight = outputs[1];

    std::int32_t index[kStretch];
    tableIndices(inLeft, inRight, sampleFrames < kStretch ? sampleFrames : kStretch, index);

    Lanes cutoff = shared(smoothedCutoff);
    Ladders ladders = load(leftLadder, rightLadder);
    std::uint32_t applied = appliedResets;

    for (std::int32_t first = 0; first < sampleFrames; first += kStretch) {
        const std::int32_t count =
            sampleFrames - first < kStretch ? sampleFrames - first : kStretch;
        if (first > 0) {
            tableIndices(inLeft + first, inRight + first, count, index);
        }

        for (std::int32_t j = 0; j < count; ++j) {
            const std::int32_t i = first + j;
            const std::uint32_t resets = resetCount.load(std::memory_order_relaxed);
            if (resets != applied) {
                applied = resets;
                cutoff = Lanes{};
                clear(ladders);
            }

            // The cutoff: towards the table entry of this sample frame's level.
            const Lanes target = shared(cutoffTable[index[j]]);
            const Lanes diff = target - cutoff;
            cutoff = cutoff + rateFor(diff, shared(raiseCoeff), shared(decayCoeff)) * diff;

            // What both channels share at this cutoff.
            const Lanes q = cutoff * cutoff;
            const Lanes feedback = shared(feedbackGain) * (1.0f - kFeedbackReduction * q);
            const Lanes inputGain = kInputGain * q * q;
            const Lanes k = 1.0f - cutoff;

            const Lanes y = filter(ladders, stereo(inLeft[i], inRight[i]), feedback, inputGain, k);
            outLeft[i] = Output::put(outLeft[i], y[0]);
            outRight[i] = Output::put(outRight[i], y[1]);
        }
    }

    appliedResets = applied;
    endOfBlock(ladders);
    smoothedCutoff = cutoffForNextBlock(cutoff[0]);
    store(leftLadder, rightLadder, ladders);
}
