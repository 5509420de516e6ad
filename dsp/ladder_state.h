// One channel's four-stage resonant low-pass filter: each stage's input and output as the most
// recent sample frame left them. All zero is the silent state.
#pragma once

#include "frame/relaxed.h"

struct LadderState {
    Relaxed<float> stage1In;
    Relaxed<float> stage1Out;
    Relaxed<float> stage2In;
    Relaxed<float> stage2Out;
    Relaxed<float> stage3In;
    Relaxed<float> stage3Out;
    Relaxed<float> stage4In;
    Relaxed<float> stage4Out;  // the channel's output and the source of the resonance feedback
};
