// The audio engine: per stereo frame the level picks a cutoff table entry, the smoothed cutoff
// moves towards it at the raise or the decay rate, and each channel runs through its own
// four-stage resonant low-pass filter at that cutoff.
//
// process and processReplacing share one kernel; they differ only in how a filter output meets
// the host's output sample (added to it, or put in its place).
//
// Threads: the audio thread runs the kernel while a host's other threads may change parameters,
// programs and the sample rate. The coefficients and the table entry are read afresh in every
// frame, so a change takes effect from the next frame. The running state (smoothed cutoff and
// both ladders) is written by the kernel alone: it is kept in locals for the length of a block and
// stored at its end. A program selection asks for a reset by counting it in `resetCount`; the
// kernel compares that count with the last one it applied before every frame, and clears its
// locals at once when they differ. So a reset requested while a block runs is applied, in full,
// from the next frame, and never overwritten by the block's own state.
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE_MATH__)
#include <xmmintrin.h>
#endif

#include "dsp/audio_float_environment.h"
#include "dsp/ladder_state.h"
#include "effect/envelopefilter.h"

namespace {

// Constants of the frame, the nearest single-precision values where not exact.
constexpr float kLevelScale = 128.0f;
constexpr std::int32_t kLastIndex = 127;
constexpr float kFeedbackReduction = 0.15f;
constexpr float kInputGain = 0.35013f;
constexpr float kPreviousInputWeight = 0.3f;
// The silence bound of the block end: the smallest positive normal float, 2^-126.
constexpr float kSilence = std::numeric_limits<float>::min();

// One channel's filter while a block runs, in registers.
struct Ladder {
    float stage1In = 0.0f, stage1Out = 0.0f;
    float stage2In = 0.0f, stage2Out = 0.0f;
    float stage3In = 0.0f, stage3Out = 0.0f;
    float stage4In = 0.0f, stage4Out = 0.0f;
};

Ladder load(const LadderState& s) {
    return {s.stage1In, s.stage1Out, s.stage2In, s.stage2Out,
            s.stage3In, s.stage3Out, s.stage4In, s.stage4Out};
}

void store(LadderState& s, const Ladder& l) {
    s.stage1In = l.stage1In;
    s.stage1Out = l.stage1Out;
    s.stage2In = l.stage2In;
    s.stage2Out = l.stage2Out;
    s.stage3In = l.stage3In;
    s.stage3Out = l.stage3Out;
    s.stage4In = l.stage4In;
    s.stage4Out = l.stage4Out;
}

// The larger magnitude of the two; the right one when they are equal, the left one when either
// is not a number.
float levelOf(float left, float right) {
    const float aL = std::fabs(left);
    const float aR = std::fabs(right);
    return aR >= aL ? aR : aL;
}

// Rounds in the current rounding mode, as one instruction where the float arithmetic is SSE.
std::int32_t roundToInteger(float value) {
#if defined(__SSE_MATH__)
    return _mm_cvtss_si32(_mm_set_ss(value));
#else
    return static_cast<std::int32_t>(std::lrint(value));
#endif
}

// level × 128 rounded in the current rounding mode, 127 for 128 or more, 0 for a level that is
// infinite or not a number. Every case outside the table is decided on the float before it is
// converted, so the conversion only ever sees values from 0 to 127.
std::int32_t tableIndex(float level) {
    if (!(level <= std::numeric_limits<float>::max())) {
        return 0;
    }
    const float scaled = level * kLevelScale;
    if (scaled >= static_cast<float>(kLastIndex)) {  // rounds to 127 or 128 in any mode
        return kLastIndex;
    }
    return roundToInteger(scaled);
}

// One stage: the weighted previous input plus the previous output times k, then this input.
float stage(float& previousIn, float& previousOut, float in, float k) {
    const float out = (kPreviousInputWeight * previousIn + k * previousOut) + in;
    previousIn = in;
    previousOut = out;
    return out;
}

// One frame of one channel: resonance feedback from the last output, input gain, four stages.
float filter(Ladder& s, float x, float feedback, float inputGain, float k) {
    const float d = x - s.stage4Out * feedback;
    const float u = d * inputGain;
    const float y1 = stage(s.stage1In, s.stage1Out, u, k);
    const float y2 = stage(s.stage2In, s.stage2Out, y1, k);
    const float y3 = stage(s.stage3In, s.stage3Out, y2, k);
    return stage(s.stage4In, s.stage4Out, y3, k);
}

// A channel whose output has fallen to the silence bound (or is not a number) is made silent.
void endOfBlock(Ladder& s) {
    if (!(std::fabs(s.stage4Out) > kSilence)) {
        s = Ladder{};
    }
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

// A negative count is taken as 0: no frame, only the block-end test.
template <typename Output>
void EnvelopeFilter::runEngine(float** inputs, float** outputs, std::int32_t sampleFrames) {
    const AudioFloatEnvironment singlePrecision;

    const float* inLeft = inputs[0];
    const float* inRight = inputs[1];
    float* outLeft = outputs[0];
    float* outRight = outputs[1];

    float cutoff = smoothedCutoff;
    Ladder left = load(leftLadder);
    Ladder right = load(rightLadder);

    for (std::int32_t i = 0; i < sampleFrames; ++i) {
        const std::uint32_t resets = resetCount.load(std::memory_order_relaxed);
        if (resets != appliedResets) {
            appliedResets = resets;
            cutoff = 0.0f;
            left = Ladder{};
            right = Ladder{};
        }

        const float xLeft = inLeft[i];
        const float xRight = inRight[i];

        // The cutoff: towards the table entry of this frame's level.
        const float target = cutoffTable[tableIndex(levelOf(xLeft, xRight))];
        const float diff = target - cutoff;
        const float coeff = diff <= 0.0f ? static_cast<float>(decayCoeff)
                                         : static_cast<float>(raiseCoeff);  // NaN: raise
        cutoff = cutoff + coeff * diff;

        // What both channels share at this cutoff.
        const float q = cutoff * cutoff;
        const float feedback = feedbackGain * (1.0f - kFeedbackReduction * q);
        const float inputGain = kInputGain * q * q;
        const float k = 1.0f - cutoff;

        outLeft[i] = Output::put(outLeft[i], filter(left, xLeft, feedback, inputGain, k));
        outRight[i] = Output::put(outRight[i], filter(right, xRight, feedback, inputGain, k));
    }

    endOfBlock(left);
    endOfBlock(right);
    smoothedCutoff = cutoff;
    store(leftLadder, left);
    store(rightLadder, right);
}
