// Calls of the web module beside `main`, for a host that drives the effect's record: the meters'
// readouts of an instance, and the bypass crossfade (dsp/bypass_crossfade.h) that the LV2 build's
// bypass uses too.
//
// The readouts read and change nothing (any thread the instance runs on). A crossfade is made
// once, when its node is (it allocates); the rest neither allocates nor takes a lock, and run on
// the audio thread between audio calls.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <new>

#include "dsp/bypass_crossfade.h"
#include "effect/envelopefilter.h"
#include "frame/aeffect.h"

namespace {

const EnvelopeFilter& effectOf(const AEffect* record) {
    // The record's object is the instance `main` made: an EnvelopeFilter.
    return *static_cast<const EnvelopeFilter*>(static_cast<const AudioEffect*>(record->object));
}

}  // namespace

extern "C" {

// The level the engine compared with the threshold at the last block's last frame, in the
// Threshold's dB (-Infinity for silence), and the smoothed cutoff in the Cutoff's Hz
// (EnvelopeFilter::levelReadout, cutoffReadout).
EMSCRIPTEN_KEEPALIVE float effect_level_readout(const AEffect* record) {
    return effectOf(record).levelReadout();
}

EMSCRIPTEN_KEEPALIVE float effect_cutoff_readout(const AEffect* record) {
    return effectOf(record).cutoffReadout();
}

// A crossfade at the sample rate, starting bypassed (1) or enabled (0) without a fade; 0 when
// there is no memory for it.
EMSCRIPTEN_KEEPALIVE BypassCrossfade* bypass_create(double rate, std::int32_t bypassed) {
    BypassCrossfade* fade = new (std::nothrow) BypassCrossfade;
    if (fade != nullptr) {
        fade->setSampleRate(rate);
        fade->reset(bypassed != 0);
    }
    return fade;
}

EMSCRIPTEN_KEEPALIVE void bypass_destroy(BypassCrossfade* fade) { delete fade; }

EMSCRIPTEN_KEEPALIVE void bypass_set(BypassCrossfade* fade, std::int32_t bypassed) {
    fade->setBypassed(bypassed != 0);
}

// The state at once, without a fade: for a switch made before the first block.
EMSCRIPTEN_KEEPALIVE void bypass_reset(BypassCrossfade* fade, std::int32_t bypassed) {
    fade->reset(bypassed != 0);
}

// The two channels of `wet` (an array of two channel pointers, as processReplacing's outputs)
// mixed with those of `dry` over `frames` frames: BypassCrossfade::mix.
EMSCRIPTEN_KEEPALIVE void bypass_mix(BypassCrossfade* fade, const float* const* dry,
                                     float* const* wet, std::uint32_t frames) {
    fade->mix(dry, wet, 2, frames);
}

}  // extern "C"
