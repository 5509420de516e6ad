// Test access to an EnvelopeFilter's derived values and running state, for tests that link the
// plug-in's objects directly. The object is made without a host callback.
//
// The running state reads as the next frame will start from it: a program selection's reset is
// applied by the engine before that frame, so while one is pending the state reads as zero.
// Setting the state settles any pending reset first, so the next block starts from what was set.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "effect/envelopefilter.h"

enum class Channel { left, right };

class EnvelopeFilterInspector {
public:
    using Ladder = std::array<float, 8>;  // stage1In, stage1Out, ... stage4In, stage4Out

    EnvelopeFilterInspector() : effect_(new EnvelopeFilter(nullptr)) {}

    EnvelopeFilter& effect() { return *effect_; }

    // Derived values.
    float baseCutoff() const { return effect_->baseCutoff; }
    float senseSlope() const { return effect_->senseSlope; }
    float thresholdLevel() const { return effect_->thresholdLevel; }
    float feedbackGain() const { return effect_->feedbackGain; }
    float raiseCoeff() const { return effect_->raiseCoeff; }
    float decayCoeff() const { return effect_->decayCoeff; }
    float tableEntry(int i) const { return effect_->cutoffTable[i]; }
    std::array<float, EnvelopeFilter::kTableSize> table() const {
        std::array<float, EnvelopeFilter::kTableSize> entries{};
        for (int i = 0; i < EnvelopeFilter::kTableSize; ++i) {
            entries[i] = effect_->cutoffTable[i];
        }
        return entries;
    }

    // Running state.
    float smoothedCutoff() const { return effect_->smoothedCutoff; }
    Ladder ladder(Channel channel) const {
        const LadderState& s = state(channel);
        return {s.stage1In, s.stage1Out, s.stage2In, s.stage2Out,
                s.stage3In, s.stage3Out, s.stage4In, s.stage4Out};
    }

    // Setting the engine's inputs and state directly.
    void setCoefficients(float feedbackGain, float raiseCoeff, float decayCoeff) {
        effect_->feedbackGain = feedbackGain;
        effect_->raiseCoeff = raiseCoeff;
        effect_->decayCoeff = decayCoeff;
    }
    void setTableEntry(int i, float value) { effect_->cutoffTable[i] = value; }
    void setSmoothedCutoff(float value) {
        settleReset();
        effect_->smoothedCutoff = value;
    }
    void setLadder(Channel channel, const Ladder& v) {
        settleReset();
        LadderState& s = state(channel);
        s.stage1In = v[0];
        s.stage1Out = v[1];
        s.stage2In = v[2];
        s.stage2Out = v[3];
        s.stage3In = v[4];
        s.stage3Out = v[5];
        s.stage4In = v[6];
        s.stage4Out = v[7];
    }

private:
    // State set by a test stands: a reset still pending (the stored state is already clear)
    // is marked applied, so that the engine does not clear the test's state at its first frame.
    void settleReset() { effect_->appliedResets = effect_->resetCount.load(); }
    LadderState& state(Channel channel) const {
        return channel == Channel::left ? effect_->leftLadder : effect_->rightLadder;
    }

    std::unique_ptr<EnvelopeFilter> effect_;
};
