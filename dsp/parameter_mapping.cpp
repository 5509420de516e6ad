// Parameter mapping and the cutoff table: what the audio engine works with, derived from the
// current program and the sample rate.
//
// Every intermediate is a double; a value becomes a float only when it is stored into its field
// or a table entry. The named constants that are not exact are the floats nearest to them, as the
// engine's constants are.
//
// Threads: runs on whichever host thread sets a parameter, selects a program or sets the sample
// rate, while the audio thread may be reading. Each derived value and table entry is a relaxed
// atomic; the table is rewritten in place, entry by entry, and the engine may meet it partly
// rebuilt for a sample frame, which mixes two valid curves and nothing worse.
#include <cmath>
#include <cstdint>

#include "effect/envelopefilter.h"
#include "effect/parameter_facts.h"

namespace {

constexpr double kTableScale = 1.16f;
constexpr double kMaxFeedback = 3.9f;
constexpr double kMilliseconds = 0.001f;  // seconds per millisecond
constexpr double kSmallestCutoff = 0.001f;
constexpr double kTableStep = 1.0 / 256.0;

// 24000 × cutoff ÷ sampleRate, at most 1.0, and 0.001 in place of 0.
float baseCutoffFor(double cutoff, double rate) {
    const double x = cutoff / rate * 2.0 * 12000.0;
    if (!(x < 1.0)) {
        return 1.0f;
    }
    if (x == 0.0) {
        return static_cast<float>(kSmallestCutoff);
    }
    return static_cast<float>(x);
}

// 3.9 × resonance.
float feedbackGainFor(double resonance) { return static_cast<float>(kMaxFeedback * resonance); }

// sense − 0.5: the table grows by 1 + senseSlope per level step above the threshold.
float senseSlopeFor(double sense) { return static_cast<float>(sense - 0.5); }

// 10 to the power 3 × threshold − 3: from −60 dB to 0 dB.
float thresholdLevelFor(double threshold) {
    return static_cast<float>(std::pow(10.0, -3.0 - (-3.0 * threshold)));
}

// The reciprocal of a time, given in milliseconds, counted in samples.
float smoothingCoeffFor(double milliseconds, double rate) {
    return static_cast<float>(1.0 / (milliseconds * (kMilliseconds * rate)));
}

// Raise time: 1 to 251 ms; decay time: 10 to 510 ms.
float raiseCoeffFor(double raiseTime, double rate) {
    return smoothingCoeffFor(250.0 * raiseTime + 1.0, rate);
}
float decayCoeffFor(double decayTime, double rate) {
    return smoothingCoeffFor(500.0 * decayTime + 10.0, rate);
}

void clear(LadderState& ladder) {
    ladder.stage1In = 0.0f;
    ladder.stage1Out = 0.0f;
    ladder.stage2In = 0.0f;
    ladder.stage2Out = 0.0f;
    ladder.stage3In = 0.0f;
    ladder.stage3Out = 0.0f;
    ladder.stage4In = 0.0f;
    ladder.stage4Out = 0.0f;
}

}  // namespace

// After setParameter has stored the value of `index` (a parameter's) in the current program.
void EnvelopeFilter::deriveParameter(std::int32_t index) {
    const EffectProgram& program = currentProgram();
    switch (index) {
        case kCutoff:
            baseCutoff = baseCutoffFor(program.cutoff, sampleRate);
            buildCutoffTable();
            break;
        case kResonance: feedbackGain = feedbackGainFor(program.resonance); break;
        case kSense:
            senseSlope = senseSlopeFor(program.sense);
            buildCutoffTable();
            break;
        case kThreshold:
            thresholdLevel = thresholdLevelFor(program.threshold);
            buildCutoffTable();
            break;
        case kRaiseTime: raiseCoeff = raiseCoeffFor(program.raiseTime, sampleRate); break;
        case kDecayTime: decayCoeff = decayCoeffFor(program.decayTime, sampleRate); break;
        default: break;
    }
}

// The target cutoff for each level step i ÷ 256: flat at the base cutoff up to the threshold
// level, then growing (or shrinking) by 1 + senseSlope per step, the running value never above
// 1.0, and the whole curve scaled by 1.16.
void EnvelopeFilter::buildCutoffTable() {
    const double threshold = thresholdLevel;
    const double growth = 1.0 + static_cast<double>(senseSlope);
    double x = baseCutoff;
    for (std::int32_t i = 0; i < kTableSize; ++i) {
        if (i * kTableStep > threshold) {
            x = x * growth;
        }
        if (x > 1.0) {
            x = 1.0;
        }
        cutoffTable[i] = static_cast<float>(kTableScale * x);
    }
}

// After setProgram has made a program current: everything anew, then the engine's running state
// cleared. The cleared state is stored at once; should a block be running meanwhile, it would
// store its own state at its end, so the reset is also counted, and the engine clears its state
// before the next sample frame it runs.
void EnvelopeFilter::deriveProgram() {
    const EffectProgram& program = currentProgram();
    baseCutoff = baseCutoffFor(program.cutoff, sampleRate);
    thresholdLevel = thresholdLevelFor(program.threshold);
    feedbackGain = feedbackGainFor(program.resonance);
    senseSlope = senseSlopeFor(program.sense);
    buildCutoffTable();
    decayCoeff = decayCoeffFor(program.decayTime, sampleRate);
    raiseCoeff = raiseCoeffFor(program.raiseTime, sampleRate);
    clear(leftLadder);
    clear(rightLadder);
    smoothedCutoff = 0.0f;
    resetCount.fetch_add(1, std::memory_order_relaxed);
}

// The inverses of the table's level steps and of baseCutoffFor (dsp/engine.cpp stores the index).
float EnvelopeFilter::levelReadout() const {
    return static_cast<float>(20.0 * std::log10(endLevelIndex * kTableStep));
}

float EnvelopeFilter::cutoffReadout() const {
    const double base = static_cast<double>(smoothedCutoff) / kTableScale;
    return static_cast<float>(unitsOf(kParameterFacts[kCutoff], base * sampleRate / 24000.0));
}
