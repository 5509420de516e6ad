// AudioEffect: the base of every effect object. It owns the record the host holds, gives every
// operation the host can reach a do-nothing or pass-through default, and offers the setup,
// inquiry, host-calling and number-to-text operations an effect class builds on.
//
// The virtual operations stand in a fixed order; effect classes replace what they need and keep
// that order. Each group says which host context calls it and what it may not do there; an effect
// class's replacement keeps the same contract. "Any host thread" means any thread of the host,
// possibly while an audio call runs on the audio thread.
#pragma once

#include <cstdint>

#include "frame/aeffect.h"
#include "frame/aeffeditor.h"
#include "frame/relaxed.h"

// A truth value as the base takes and gives it: 0 is false, anything else true.
using Bool16 = std::int16_t;

class AudioEffect {
public:
    // Construction: the host's loading thread, inside `main`. An effect allocates what it needs
    // here or not at all. Destruction: effClose, once no other call of the instance runs.
    AudioEffect(audioMasterCallback audioMaster, std::int32_t numPrograms, std::int32_t numParams);
    virtual ~AudioEffect();

    // Parameters. Any host thread, the audio thread between its audio calls included, while an
    // audio call may run on another; the effect keeps its reads well-defined. No allocation, no
    // lock. setParameterAutomated also tells the host, on the calling thread (an editor's).
    virtual void setParameter(std::int32_t index, float value);
    virtual float getParameter(std::int32_t index);
    virtual void setParameterAutomated(std::int32_t index, float value);

    // Audio. The host's audio thread, one call at a time. No allocation, no lock, no call that
    // may block.
    virtual void process(float** inputs, float** outputs, std::int32_t sampleFrames) = 0;
    virtual void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames);

    // Every other host request arrives here and is turned into one of the operations below.
    // Any host thread; the operations it reaches share its context unless their group says more.
    virtual VstIntPtr dispatcher(std::int32_t opCode, std::int32_t index, VstIntPtr value,
                                 void* ptr, float opt);

    // effOpen, once after construction; effClose, once before destruction. Any host thread.
    virtual void open();
    virtual void close();

    // Programs. Any host thread, beside the audio thread. No allocation, no lock.
    virtual std::int32_t getProgram();
    virtual void setProgram(std::int32_t program);
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);

    // Parameter texts. Any host thread; they read the object and change nothing. No allocation,
    // no lock; label and display write at most 8 characters and the ending 0.
    virtual void getParameterLabel(std::int32_t index, char* label);
    virtual void getParameterDisplay(std::int32_t index, char* text);
    virtual void getParameterName(std::int32_t index, char* text);

    // VU and chunks. Any host thread; a chunk the effect gives stays its own.
    virtual float getVu();
    virtual std::int32_t getChunk(void** data, Bool16 isPreset);
    virtual std::int32_t setChunk(void* data, std::int32_t byteSize, Bool16 isPreset);

    // Stream settings and the processing state. Any host thread, usually while the effect is
    // suspended; an effect must still stay sound if an audio call runs beside them. No allocation,
    // no lock.
    virtual void setSampleRate(float sampleRate);
    virtual void setBlockSize(std::int32_t blockSize);
    virtual void suspend();
    virtual void resume();

    // Setup, used by an effect class while it is constructed (the loading thread): each writes
    // the record, which a host reads without synchronisation once `main` returns, so not later.
    virtual void setUniqueID(std::int32_t id);
    virtual void setNumInputs(std::int32_t inputs);
    virtual void setNumOutputs(std::int32_t outputs);
    virtual void hasVu(Bool16 state);
    virtual void hasClip(Bool16 state);
    virtual void canMono(Bool16 state);
    virtual void canProcessReplacing(Bool16 state);
    virtual void programsAreChunks(Bool16 state);
    virtual void setRealtimeQualities(std::int32_t qualities);
    virtual void setOfflineQualities(std::int32_t qualities);
    virtual void setInitialDelay(std::int32_t delay);

    // Inquiry: reads, with no allocation and no lock. The sample rate is a relaxed value, which
    // any thread may read while another sets it; the block size is plain, for the thread that
    // sets it.
    virtual float getSampleRate();
    virtual std::int32_t getBlockSize();

    // Requests to the host, each with a fallback for an effect that has no callback. They run on
    // the calling thread and call the host there: not from the audio thread, where the host's
    // answer may lock or allocate.
    virtual std::int32_t getMasterVersion();
    virtual std::int32_t getCurrentUniqueId();
    virtual void masterIdle();
    virtual Bool16 isInputConnected(std::int32_t input);
    virtual Bool16 isOutputConnected(std::int32_t output);

    // Number-to-text helpers; each writes at most 8 characters and the ending 0. Any thread: they
    // allocate nothing and take no lock.
    virtual void dB2string(float value, char* text);
    virtual void Hz2string(float samples, char* text);
    virtual void ms2string(float samples, char* text);
    virtual void float2string(float value, char* text);
    virtual void long2string(std::int32_t value, char* text);

    AEffect* getAeffect() { return &cEffect; }

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

protected:
    Relaxed<float> sampleRate;
    AEffEditor* editor;
    audioMasterCallback audioMaster;
    std::int32_t numPrograms;
    std::int32_t numParams;
    Relaxed<std::int32_t> curProgram;
    std::int32_t blockSize;
    AEffect cEffect;

private:
    void setFlag(std::int32_t flag, Bool16 state);
};

// Defined by the effect's own library: the one effect class that `main` makes for each instance.
// Gives null when no memory can be had.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
