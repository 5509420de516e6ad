// Parameter mapping and the cutoff table: what the audio engine works with, derived from the
// current program and the sample rate.
//
// NOT YET BUILT: derives nothing and only clears the filter state on a program selection.
#include <initializer_list>

#include "effect/envelopefilter.h"

void EnvelopeFilter::deriveParameter(std::int32_t) {}

void EnvelopeFilter::buildCutoffTable() {}

void EnvelopeFilter::deriveProgram() {
    for (LadderState* ladder : {&leftLadder, &rightLadder}) {
        ladder->stage1In = 0.0f;
        ladder->stage1Out = 0.0f;
        ladder->stage2In = 0.0f;
        ladder->stage2Out = 0.0f;
        ladder->stage3In = 0.0f;
        ladder->stage3Out = 0.0f;
        ladder->stage4In = 0.0f;
        ladder->stage4Out = 0.0f;
    }
    smoothedCutoff = 0.0f;
}
