// The four-stage resonant low-pass filter's constants, the nearest single-precision values where
// not exact. One place for the engine (dsp/engine.cpp) and for the benchmark's floor kernel
// (bench/floor_kernel.cpp), which must run the very same arithmetic to be a fair floor.
#pragma once

namespace filter_constants {

// The resonance feedback falls with the cutoff:
// feedback gain × (1 − kFeedbackReduction × cutoff²).
constexpr float kFeedbackReduction = 0.15f;
// The first stage's input gain: kInputGain × cutoff⁴.
constexpr float kInputGain = 0.35013f;
// Each stage: kPreviousInputWeight × its previous input + (1 − cutoff) × its previous output +
// its input.
constexpr float kPreviousInputWeight = 0.3f;

}  // namespace filter_constants
