// The audio engine: level, cutoff smoothing and the two four-stage filters, per stereo frame.
//
// NOT YET BUILT: writes silence.
#include "effect/envelopefilter.h"

void EnvelopeFilter::process(float**, float**, std::int32_t) {}

void EnvelopeFilter::processReplacing(float**, float** outputs, std::int32_t sampleFrames) {
    for (std::int32_t i = 0; i < sampleFrames; ++i) {
        outputs[0][i] = 0.0f;
        outputs[1][i] = 0.0f;
    }
}
