// The audio engine: per stereo sample frame the level picks a cutoff table entry, the smoothed
// cutoff moves towards it at the raise or the decay rate, and each channel runs through its own
// four-stage resonant low-pass filter at that cutoff.
//
// process and processReplacing share one kernel; they differ only in how a filter output meets
// the host's output sample (added to it, or put in its place).
//
// Speed: a sample frame is bound by its recursion, the output of stage 4 feeding the next one's
// stage 1. The two channels run side by side in the lanes of one SSE register (AdvSIMD on arm64),
// the values they share (cutoff, feedback, input gain, k) are kept in every lane, and the
// raise-or-decay choice is made with a mask, so that nothing but that recursion sets the pace. On
// x86 the kernel is also compiled for AVX (runEngineAvx, at the end), which does a sample frame in
// fewer instructions.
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
// x86 with SSE arithmetic: the engine also compiled for AVX, chosen at construction where the
// processor runs it (ENVFILTER_BASELINE_ENGINE_ONLY keeps to the baseline one, for its tests).
#if defined(__SSE_MATH__) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(ENVFILTER_BASELINE_ENGINE_ONLY)
#define ENVFILTER_AVX_ENGINE 1
#include <cpuid.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "dsp/audio_float_environment.h"
#include "dsp/engine_lanes.h"
#include "dsp/filter_constants.h"
#include "dsp/flush_policies.h"
#include "dsp/ladder_state.h"
#include "dsp/stretch_runner.h"
#include "effect/envelopefilter.h"

namespace {

// Constants of the sample frame, the nearest single-precision values where not exact; the
// filter's own stand in dsp/filter_constants.h, shared with the benchmark's floor kernel.
constexpr float kLevelScale = 128.0f;
constexpr std::int32_t kLastIndex = 127;
using filter_constants::kFeedbackReduction;
using filter_constants::kInputGain;
using filter_constants::kPreviousInputWeight;
// The silence bound of the block end: the smallest positive normal float, 2^-126.
constexpr float kSilence = std::numeric_limits<float>::min();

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

// Rounds in the current rounding mode, as one instruction where the float arithmetic is SSE
// (two with AdvSIMD).
ENGINE_INLINE std::int32_t roundToInteger(float value) {
#if defined(__SSE_MATH__)
    return _mm_cvtss_si32(_mm_set_ss(value));
#elif defined(__ARM_NEON)
    return static_cast<std::int32_t>(vget_lane_f32(vrndi_f32(vdup_n_f32(value)), 0));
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
ENGINE_INLINE void tableIndicesOf(const float* left, const float* right, std::int32_t count,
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
        const __m128i chosen =
            _mm_or_si128(_mm_and_si128(atLast, lastIndex), _mm_andnot_si128(atLast, rounded));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + i), _mm_and_si128(finite, chosen));
    }
#elif defined(__wasm_simd128__)
    // The same steps with WebAssembly's SIMD; a subnormal level is read as 0, as the x86 build's
    // denormals-are-zero reads it (its index is 0 either way), so that no step computes with a
    // subnormal value, which the hardware does slowly.
    const v128_t magnitudeBits = wasm_i32x4_splat(0x7FFFFFFF);
    const v128_t smallest = wasm_f32x4_splat(kSilence);
    const v128_t largest = wasm_f32x4_splat(std::numeric_limits<float>::max());
    const v128_t scale = wasm_f32x4_splat(kLevelScale);
    const v128_t last = wasm_f32x4_splat(static_cast<float>(kLastIndex));
    const v128_t lastIndex = wasm_i32x4_splat(kLastIndex);
    for (; i + 4 <= count; i += 4) {
        const v128_t aL = wasm_v128_and(wasm_v128_load(left + i), magnitudeBits);
        const v128_t aR = wasm_v128_and(wasm_v128_load(right + i), magnitudeBits);
        const v128_t level = wasm_v128_bitselect(aR, aL, wasm_f32x4_gt(aR, aL));
        const v128_t finite = wasm_f32x4_le(level, largest);
        const v128_t read = wasm_v128_and(level, wasm_f32x4_ge(level, smallest));
        const v128_t scaled = wasm_f32x4_mul(read, scale);
        const v128_t atLast = wasm_f32x4_ge(scaled, last);
        const v128_t rounded = wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(scaled));
        const v128_t chosen = wasm_v128_bitselect(lastIndex, rounded, atLast);
        wasm_v128_store(index + i, wasm_v128_and(finite, chosen));
    }
#elif defined(__ARM_NEON)
    // The same steps with AdvSIMD; the rounding (FRINTI) in the current rounding mode.
    const float32x4_t largest = vdupq_n_f32(std::numeric_limits<float>::max());
    const float32x4_t scale = vdupq_n_f32(kLevelScale);
    const float32x4_t last = vdupq_n_f32(static_cast<float>(kLastIndex));
    const int32x4_t lastIndex = vdupq_n_s32(kLastIndex);
    for (; i + 4 <= count; i += 4) {
        const float32x4_t aL = vabsq_f32(vld1q_f32(left + i));
        const float32x4_t aR = vabsq_f32(vld1q_f32(right + i));
        const float32x4_t level = vbslq_f32(vcgtq_f32(aR, aL), aR, aL);
        const uint32x4_t finite = vcleq_f32(level, largest);
        const float32x4_t scaled = vmulq_f32(level, scale);
        const uint32x4_t atLast = vcgeq_f32(scaled, last);
        const int32x4_t rounded = vcvtq_s32_f32(vrndiq_f32(scaled));
        const int32x4_t chosen = vbslq_s32(atLast, lastIndex, rounded);
        vst1q_s32(index + i, vandq_s32(vreinterpretq_s32_u32(finite), chosen));
    }
#endif
    for (; i < count; ++i) {
        index[i] = tableIndex(levelOf(left[i], right[i]));
    }
}

// A call of its own, in each compilation of the kernel: inlined, its constants would crowd the
// registers the sample-frame loop needs.
struct BaselineIndices {
    __attribute__((noinline)) static void of(const float* left, const float* right,
                                             std::int32_t count, std::int32_t* index) {
        tableIndicesOf(left, right, count, index);
    }
};
#if defined(ENVFILTER_AVX_ENGINE)
struct AvxIndices {
    __attribute__((noinline, target("avx"))) static void of(const float* left, const float* right,
                                                            std::int32_t count,
                                                            std::int32_t* index) {
        tableIndicesOf(left, right, count, index);
    }
};
#endif

// The smoothing coefficient: decay while the target is not above the cutoff, raise otherwise (a
// difference that is not a number too). Chosen by a mask, not a branch: the choice flips with
// the level all the time, and a branch would be mispredicted as often.
ENGINE_INLINE Lanes rateFor(Lanes diff, Lanes raise, Lanes decay) {
    return diff <= 0.0f ? decay : raise;
}

// One stage: the weighted previous input plus the previous output times k, then this input.
template <typename F>
ENGINE_INLINE Lanes stage(F& f, Lanes& previousIn, Lanes& previousOut, Lanes in, Lanes k) {
    const Lanes out = f.mark(
        f(f(f.product(shared(kPreviousInputWeight), previousIn) + f.product(k, previousOut)) + in));
    previousIn = in;
    previousOut = out;
    return out;
}

// One sample frame of both filters: resonance feedback from the last output, input gain, four
// stages.
template <typename F>
ENGINE_INLINE Lanes filter(F& f, Ladders& s, Lanes x, Lanes feedback, Lanes inputGain, Lanes k) {
    const Lanes d = f(x - f.mark(f.product(s.stage4Out, feedback)));
    const Lanes u = f.mark(f.product(d, inputGain));
    const Lanes y1 = stage(f, s.stage1In, s.stage1Out, u, k);
    const Lanes y2 = stage(f, s.stage2In, s.stage2Out, y1, k);
    const Lanes y3 = stage(f, s.stage3In, s.stage3Out, y2, k);
    return stage(f, s.stage4In, s.stage4Out, y3, k);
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

// A negative count is taken as 0: no sample frame, only the block-end test.
//
// The first stretch's table indices are worked out before the running state is loaded, so that
// a block of up to kStretch frames makes its one call of TableIndices::of with nothing in registers
// to keep across it (every vector register is the caller's to save); the engine's own count of
// applied resets stays in a register for the length of the block.
template <typename Output, typename TableIndices>
ENGINE_INLINE void EnvelopeFilter::engineKernel(float** inputs, float** outputs,
                                                std::int32_t sampleFrames) {
    const AudioFloatEnvironment singlePrecision;

    const float* inLeft = inputs[0];
    const float* inRight = inputs[1];
    float* outLeft = outputs[0];
    float* outRight = outputs[1];

    std::int32_t index[kStretch];
    TableIndices::of(inLeft, inRight, sampleFrames < kStretch ? sampleFrames : kStretch, index);

    RunningState s = {shared(smoothedCutoff), load(leftLadder, rightLadder), appliedResets};

    // Sample frame i (frame j of its stretch): the reset check, the cutoff towards the table entry
    // of this frame's level, what both channels share at this cutoff, both filters.
    const auto frame = [&](auto& f, std::int32_t j, std::int32_t i) __attribute__((always_inline)) {
        const std::uint32_t resets = resetCount.load(std::memory_order_relaxed);
        if (__builtin_expect(resets != s.applied, 0)) {
            s.applied = resets;
            s.cutoff = Lanes{};
            clear(s.ladders);
        }

        const Lanes target = f(f.mark(shared(cutoffTable[index[j]])));
        const Lanes diff = f(target - s.cutoff);
        const Lanes rate = f(f.mark(rateFor(diff, shared(raiseCoeff), shared(decayCoeff))));
        s.cutoff = f.mark(f(s.cutoff + f.mark(f.product(rate, diff))));

        const Lanes q = f.product(s.cutoff, s.cutoff);
        const Lanes feedback =
            f.product(f(f.mark(shared(feedbackGain))), 1.0f - kFeedbackReduction * q);
        const Lanes inputGain = f.mark(f.product(f.product(shared(kInputGain), q), q));
        const Lanes k = 1.0f - s.cutoff;

        const Lanes x = f(f.mark(stereo(inLeft[i], inRight[i])));
        return filter(f, s.ladders, x, feedback, inputGain, k);
    };

    StretchRunner stretches(flushNextStretch);
    for (std::int32_t first = 0; first < sampleFrames; first += kStretch) {
        const std::int32_t count =
            sampleFrames - first < kStretch ? sampleFrames - first : kStretch;
        if (first > 0) {
            TableIndices::of(inLeft + first, inRight + first, count, index);
        }
        stretches.run<Output>(s, frame, first, count, outLeft, outRight);
    }
    stretches.keep(flushNextStretch);

    if (sampleFrames > 0) {
        endLevelIndex = index[(sampleFrames - 1) % kStretch];  // for levelReadout
    }
    appliedResets = s.applied;
    endOfBlock(s.ladders);
    smoothedCutoff = cutoffForNextBlock(s.cutoff[0]);
    store(leftLadder, rightLadder, s.ladders);
}

// The kernel for the baseline instruction set. A call of its own, as the AVX one is, so that the
// audio calls choose between the two before either sets up its block.
template <typename Output>
__attribute__((noinline)) void EnvelopeFilter::runEngine(float** inputs, float** outputs,
                                                         std::int32_t sampleFrames) {
    engineKernel<Output, BaselineIndices>(inputs, outputs, sampleFrames);
}

// The same kernel compiled for AVX: the same single-precision operations on the same lanes, so
// the same results bit for bit, in the three-operand VEX encoding. That spares the register
// copies that SSE's two-operand form needs and takes the raise-or-decay choice in one blend,
// about a quarter of the instructions of a sample frame; and its 128-bit instructions leave the
// upper halves of the vector registers clear, as a host's own AVX code expects.
#if defined(ENVFILTER_AVX_ENGINE)
template <typename Output>
__attribute__((target("avx"), noinline)) void EnvelopeFilter::runEngineAvx(
    float** inputs, float** outputs, std::int32_t sampleFrames) {
    engineKernel<Output, AvxIndices>(inputs, outputs, sampleFrames);
}
#endif

// Construction (the host's loading thread): whether the processor has AVX and the system saves
// its registers across thread switches (the OSXSAVE bit, then XCR0's SSE and AVX state bits).
bool EnvelopeFilter::processorRunsAvx() {
#if defined(ENVFILTER_AVX_ENGINE)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0 ||
        (ecx & bit_AVX) == 0) {
        return false;
    }
    std::uint32_t xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    constexpr std::uint32_t kSseAndAvxState = 0x6;
    return (xcr0 & kSseAndAvxState) == kSseAndAvxState;
#else
    return false;
#endif
}

// The audio thread.
void EnvelopeFilter::process(float** inputs, float** outputs, std::int32_t sampleFrames) {
#if defined(ENVFILTER_AVX_ENGINE)
    if (avxEngine) {
        runEngineAvx<Accumulate>(inputs, outputs, sampleFrames);
        return;
    }
#endif
    runEngine<Accumulate>(inputs, outputs, sampleFrames);
}

// The audio thread.
void EnvelopeFilter::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) {
#if defined(ENVFILTER_AVX_ENGINE)
    if (avxEngine) {
        runEngineAvx<Replace>(inputs, outputs, sampleFrames);
        return;
    }
#endif
    runEngine<Replace>(inputs, outputs, sampleFrames);
}
