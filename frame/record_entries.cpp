// The record's functions: the host's every call reaches the object through one of these.
#include "frame/record_entries.h"

#include "frame/audioeffect.h"

namespace {

AudioEffect* objectOf(AEffect* effect) { return static_cast<AudioEffect*>(effect->object); }

}  // namespace

// Any host thread. effClose ends the instance: the object's own close runs through its
// dispatcher, then the object is destroyed and the record with it.
VstIntPtr VSTCALL dispatchEntry(AEffect* effect, std::int32_t opCode, std::int32_t index,
                                VstIntPtr value, void* ptr, float opt) {
    AudioEffect* object = objectOf(effect);
    if (opCode == effClose) {
        object->dispatcher(opCode, index, value, ptr, opt);
        delete object;
        return 1;
    }
    return object->dispatcher(opCode, index, value, ptr, opt);
}

// The audio thread.
void VSTCALL processEntry(AEffect* effect, float** inputs, float** outputs,
                          std::int32_t sampleFrames) {
    objectOf(effect)->process(inputs, outputs, sampleFrames);
}

// The audio thread.
void VSTCALL processReplacingEntry(AEffect* effect, float** inputs, float** outputs,
                                   std::int32_t sampleFrames) {
    objectOf(effect)->processReplacing(inputs, outputs, sampleFrames);
}

// Any host thread: automation, an editor, a preset load.
void VSTCALL setParameterEntry(AEffect* effect, std::int32_t index, float value) {
    objectOf(effect)->setParameter(index, value);
}

// Any host thread.
float VSTCALL getParameterEntry(AEffect* effect, std::int32_t index) {
    return objectOf(effect)->getParameter(index);
}
