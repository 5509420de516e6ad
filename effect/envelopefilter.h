// EnvelopeFilter: the effect object, one per instance. It holds a bank of four programs, each a
// value for each parameter, what the signal path derives from the current program, both channels'
// filter state and the cutoff table, all by value; it allocates nothing after construction.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/ladder_state.h"
#include "effect/parameter_facts.h"
#include "frame/audioeffect.h"
#include "frame/relaxed.h"

// One program: a value for each parameter, and a name. The field order is not the parameter
// order: kRaiseTime is `raiseTime` and kDecayTime `decayTime` (see EnvelopeFilter::parameterField).
struct EffectProgram {
    Relaxed<float> cutoff;
    Relaxed<float> resonance;
    Relaxed<float> sense;
    Relaxed<float> threshold;
    Relaxed<float> decayTime;
    Relaxed<float> raiseTime;
    char name[32];
};

class EnvelopeFilter : public AudioEffect {
public:
    static constexpr std::int32_t kNumPrograms = 4;
    static constexpr std::int32_t kNumParams = kParameterCount;
    static constexpr std::int32_t kTableSize = 256;

    // Construction: the host's loading thread, inside `main` (or an LV2 host's instantiate). The
    // only place that may allocate; everything the instance needs lives in the object itself.
    explicit EnvelopeFilter(audioMasterCallback audioMaster);
    // effClose, once no other call of this instance runs.
    ~EnvelopeFilter() override;

    // Parameter store. Any host thread, beside the audio thread: automation, an editor, a preset
    // load. Stores the value as given (no range test) and re-derives what follows from it, with
    // relaxed stores only: no allocation, no lock.
    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) override;

    // Audio. The host's audio thread, one call at a time: no allocation, no lock, no system call;
    // reads the parameters' derived values as they stand at each sample frame.
    void process(float** inputs, float** outputs, std::int32_t sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) override;

    // Programs. Any host thread, beside the audio thread. setProgram (0 to 3, the dispatcher turns
    // others away) re-derives everything and asks the engine for a reset by its counter; no
    // allocation, no lock. Names keep at most 31 characters and the ending 0.
    void setProgram(std::int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;

    // Parameter texts. Any host thread (an editor, a generic view); they read and change nothing.
    // Label and display write at most 8 characters and the ending 0, the name at most 10.
    void getParameterLabel(std::int32_t index, char* label) override;
    void getParameterDisplay(std::int32_t index, char* text) override;
    void getParameterName(std::int32_t index, char* text) override;

    // Any host thread, usually while the effect is suspended: re-derives everything and clears
    // the filter, as a program selection does. No allocation, no lock.
    void setSampleRate(float sampleRate) override;

    // Meters (dsp/parameter_mapping.cpp): what the engine's last block ended with. Any host
    // thread; they read and change nothing, and allocate nothing. The level the engine compared
    // with the threshold at the block's last frame, in the Threshold parameter's dB (in steps of
    // the table, -infinity for silence); the smoothed cutoff in the Cutoff parameter's Hz, the
    // table's fixed factor taken out (at silence, the Cutoff parameter's value).
    float levelReadout() const;
    float cutoffReadout() const;

private:
    friend class EnvelopeFilterInspector;  // lets tests read the derived values and state

    // The one map from a parameter index to the current program's field; null for an index that is
    // no parameter's.
    Relaxed<float>* parameterField(std::int32_t index);
    EffectProgram& currentProgram() { return programs[curProgram]; }

    // Signal path (dsp/): what follows from the stored values.
    void deriveParameter(std::int32_t index);  // after a store through setParameter
    void deriveProgram();                      // after a program selection: everything, and a reset
    void buildCutoffTable();
    // Audio engine (dsp/engine.cpp): one kernel for both audio calls, `Output` adding or replacing,
    // compiled into runEngine for the baseline instruction set and, on x86 with SSE arithmetic,
    // into runEngineAvx for AVX too; `avxEngine` says, from construction on, which of the two
    // this processor runs.
    template <typename Output, typename TableIndices>
    void engineKernel(float** inputs, float** outputs, std::int32_t sampleFrames);
    template <typename Output>
    void runEngine(float** inputs, float** outputs, std::int32_t sampleFrames);
    template <typename Output>
    void runEngineAvx(float** inputs, float** outputs, std::int32_t sampleFrames);
    static bool processorRunsAvx();

    EffectProgram programs[kNumPrograms];
    Relaxed<float> smoothedCutoff;
    Relaxed<float> raiseCoeff;
    Relaxed<float> decayCoeff;
    Relaxed<float> thresholdLevel;
    Relaxed<float> feedbackGain;
    Relaxed<float> baseCutoff;
    Relaxed<float> senseSlope;
    LadderState leftLadder;
    LadderState rightLadder;
    Relaxed<float> cutoffTable[kTableSize];
    Relaxed<std::int32_t> endLevelIndex;  // the table index of the last block's last frame

    // Resets of the engine's running state (smoothedCutoff and both ladders): every program
    // selection clears the stored state and counts one, and the engine, checking before every
    // frame, clears the state it holds while a block runs when the count differs from the last
    // one it applied.
    std::atomic<std::uint32_t> resetCount{0};
    std::uint32_t appliedResets = 0;  // the engine's own
    const bool avxEngine = processorRunsAvx();
    // The engine's own where it flushes in software (dsp/stretch_runner.h): whether the next
    // stretch goes straight to the software flush, kept from one audio call to the next.
    bool flushNextStretch = false;
};
