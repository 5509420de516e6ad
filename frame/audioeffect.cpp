// The base's construction, its default operations, and its setup and inquiry operations.
#include "frame/audioeffect.h"

#include <cstring>

#include "frame/record_entries.h"

// Fills the record the host holds so that each of its function pointers leads, through the
// `object` field, back to a virtual operation of this object. The operations after it are the
// fallbacks those calls reach: they answer 0, an empty text or nothing at all. Setup writes
// straight into the record, so an effect class calls it from its own constructor, once this one
// has put the starting values there.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, std::int32_t numPrograms,
                         std::int32_t numParams)
    : sampleRate(44100.0f),
      editor(nullptr),
      audioMaster(audioMaster),
      numPrograms(numPrograms),
      numParams(numParams),
      curProgram(0),
      blockSize(1024) {
    // Must come before the assignments: it gives the qualities, the initial delay and whatever
    // else is not set below a defined 0.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    // No capability is announced at first. Even replacing, whose entry is set below, needs
    // canProcessReplacing(1) from the effect class.
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    // The entries cast this pointer straight back to AudioEffect*, so it must be stored as exactly
    // that type, not as a derived class's pointer.
    cEffect.object = this;
    cEffect.user = nullptr;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
}

// The record is a member, so the pointer that getAeffect gave the host dies here too. Deleting a
// null editor does nothing.
AudioEffect::~AudioEffect() { delete editor; }

// Defaults, for an effect class that does not replace them.

void AudioEffect::setParameter(std::int32_t, float) {}
float AudioEffect::getParameter(std::int32_t) { return 0.0f; }
void AudioEffect::processReplacing(float**, float**, std::int32_t) {}

void AudioEffect::open() {}
void AudioEffect::close() {}

std::int32_t AudioEffect::getProgram() { return curProgram; }
// No range check here: the dispatcher lets only 0 to numPrograms - 1 through, and a direct caller
// must do the same.
void AudioEffect::setProgram(std::int32_t program) { curProgram = program; }
void AudioEffect::setProgramName(char* name) { name[0] = 0; }
void AudioEffect::getProgramName(char* name) { name[0] = 0; }

void AudioEffect::getParameterLabel(std::int32_t, char* label) { label[0] = 0; }
void AudioEffect::getParameterDisplay(std::int32_t, char* text) { text[0] = 0; }
void AudioEffect::getParameterName(std::int32_t, char* text) { text[0] = 0; }

float AudioEffect::getVu() { return 0.0f; }
// 0 bytes, and the caller's data pointer is left unwritten.
std::int32_t AudioEffect::getChunk(void**, Bool16) { return 0; }
std::int32_t AudioEffect::setChunk(void*, std::int32_t, Bool16) { return 0; }

void AudioEffect::setSampleRate(float rate) { sampleRate = rate; }
void AudioEffect::setBlockSize(std::int32_t size) { blockSize = size; }
void AudioEffect::suspend() {}
void AudioEffect::resume() {}

// Setup: each stores its argument as given.

void AudioEffect::setUniqueID(std::int32_t id) { cEffect.uniqueID = id; }
void AudioEffect::setNumInputs(std::int32_t inputs) { cEffect.numInputs = inputs; }
void AudioEffect::setNumOutputs(std::int32_t outputs) { cEffect.numOutputs = outputs; }
void AudioEffect::setRealtimeQualities(std::int32_t qualities) {
    cEffect.realQualities = qualities;
}
void AudioEffect::setOfflineQualities(std::int32_t qualities) { cEffect.offQualities = qualities; }
void AudioEffect::setInitialDelay(std::int32_t delay) { cEffect.initialDelay = delay; }

void AudioEffect::setFlag(std::int32_t flag, Bool16 state) {
    if (state) {
        cEffect.flags |= flag;
    } else {
        // Clears only the bits in `flag`: flags 5 with flag 1 cleared leaves 4.
        cEffect.flags &= ~flag;
    }
}

void AudioEffect::hasVu(Bool16 state) { setFlag(effFlagsHasVu, state); }
void AudioEffect::hasClip(Bool16 state) { setFlag(effFlagsHasClip, state); }
void AudioEffect::canMono(Bool16 state) { setFlag(effFlagsCanMono, state); }
void AudioEffect::canProcessReplacing(Bool16 state) { setFlag(effFlagsCanReplacing, state); }
void AudioEffect::programsAreChunks(Bool16 state) { setFlag(effFlagsProgramChunks, state); }

// Inquiry.

float AudioEffect::getSampleRate() { return sampleRate; }
std::int32_t AudioEffect::getBlockSize() { return blockSize; }
