// EnvelopeFilter's construction, program bank, parameter store, program names and sample rate.
#include "effect/envelopefilter.h"
#include "effect/parameter_facts.h"

#include <cstring>
#include <new>

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new (std::nothrow) EnvelopeFilter(audioMaster);
}

EnvelopeFilter::EnvelopeFilter(audioMasterCallback audioMaster)
    : AudioEffect(audioMaster, kNumPrograms, kNumParams) {
    // Relaxed values start at 0, which clears both ladders.
    setNumInputs(2);
    setNumOutputs(2);
    canMono(1);
    setUniqueID(fourCharCode('Z', 'B', 'N', 'Q'));
    canProcessReplacing(1);

    for (EffectProgram& program : programs) {
        program.cutoff = defaultValue(kCutoff);
        program.resonance = defaultValue(kResonance);
        program.sense = defaultValue(kSense);
        program.threshold = defaultValue(kThreshold);
        program.decayTime = defaultValue(kDecayTime);
        program.raiseTime = defaultValue(kRaiseTime);
        std::memset(program.name, 0, sizeof(program.name));
        std::strcpy(program.name, "Init.");
    }

    sampleRate = 44100.0f;
    curProgram = 0;
    setProgram(0);
}

EnvelopeFilter::~EnvelopeFilter() = default;

Relaxed<float>* EnvelopeFilter::parameterField(std::int32_t index) {
    EffectProgram& program = currentProgram();
    switch (index) {
        case kCutoff: return &program.cutoff;
        case kResonance: return &program.resonance;
        case kSense: return &program.sense;
        case kThreshold: return &program.threshold;
        case kRaiseTime: return &program.raiseTime;
        case kDecayTime: return &program.decayTime;
        default: return nullptr;
    }
}

// Any host thread. The value is stored as given, without a range test.
void EnvelopeFilter::setParameter(std::int32_t index, float value) {
    Relaxed<float>* field = parameterField(index);
    if (field == nullptr) {
        return;
    }
    *field = value;
    deriveParameter(index);
}

// Any host thread.
float EnvelopeFilter::getParameter(std::int32_t index) {
    const Relaxed<float>* field = parameterField(index);
    return field != nullptr ? static_cast<float>(*field) : 0.0f;
}

// Any host thread. The number lies from 0 to 3: the dispatcher turns others away.
void EnvelopeFilter::setProgram(std::int32_t program) {
    curProgram = program;
    deriveProgram();
}

// The name keeps at most 31 characters and its ending 0.
void EnvelopeFilter::setProgramName(char* name) {
    char* stored = currentProgram().name;
    std::strncpy(stored, name, sizeof(programs[0].name) - 1);
    stored[sizeof(programs[0].name) - 1] = 0;
}

void EnvelopeFilter::getProgramName(char* name) { std::strcpy(name, currentProgram().name); }

// Any host thread. A new rate re-derives everything and clears the filter, as a program
// selection does.
void EnvelopeFilter::setSampleRate(float rate) {
    sampleRate = rate;
    setProgram(curProgram);
}
