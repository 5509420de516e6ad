// Requests the base sends to the host. Each runs on the thread that calls it, and so does the
// host's callback; without a callback each falls back to the answer noted.
#include "frame/audioeffect.h"

namespace {

// One pin request: `direction` 0 for an input, 1 for an output; connected without a callback.
Bool16 pinConnected(audioMasterCallback audioMaster, AEffect* effect, std::int32_t pin,
                    VstIntPtr direction) {
    if (audioMaster == nullptr) {
        return 1;
    }
    const auto answer = static_cast<std::int32_t>(
        audioMaster(effect, audioMasterPinConnected, pin, direction, nullptr, 0.0f));
    return answer == 0 ? 1 : 0;
}

}  // namespace

// The effect takes the value first; the host hears of the change only afterwards.
void AudioEffect::setParameterAutomated(std::int32_t index, float value) {
    setParameter(index, value);
    if (audioMaster != nullptr) {
        audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
    }
}

// A host too old to know the request answers 0; that counts as version 1.
std::int32_t AudioEffect::getMasterVersion() {
    std::int32_t version = 1;
    if (audioMaster != nullptr) {
        version = static_cast<std::int32_t>(
            audioMaster(&cEffect, audioMasterVersion, 0, 0, nullptr, 0.0f));
        if (version == 0) {
            version = 1;
        }
    }
    return version;
}

std::int32_t AudioEffect::getCurrentUniqueId() {
    if (audioMaster == nullptr) {
        return 0;
    }
    return static_cast<std::int32_t>(
        audioMaster(&cEffect, audioMasterCurrentId, 0, 0, nullptr, 0.0f));
}

void AudioEffect::masterIdle() {
    if (audioMaster != nullptr) {
        audioMaster(&cEffect, audioMasterIdle, 0, 0, nullptr, 0.0f);
    }
}

// The pin requests read the answer the inverted way: 0 means connected. Value 0 asks about an
// input, 1 about an output. The answer is the host's 32-bit one, as for the other requests: what
// a 64-bit host leaves above it is not part of it.
Bool16 AudioEffect::isInputConnected(std::int32_t input) {
    return pinConnected(audioMaster, &cEffect, input, 0);
}

Bool16 AudioEffect::isOutputConnected(std::int32_t output) {
    return pinConnected(audioMaster, &cEffect, output, 1);
}
