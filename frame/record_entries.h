// The five plain functions that the base places in the record. Each finds the object through the
// record's `object` field and calls its virtual operation, so the effect's replacements run.
#pragma once

#include "frame/aeffect.h"

// Any host thread: every request but audio and parameters. effClose ends the instance (the
// object's close, then its destruction and the record's with it); no call of that instance may
// run beside or after it.
VstIntPtr VSTCALL dispatchEntry(AEffect* effect, std::int32_t opCode, std::int32_t index,
                                VstIntPtr value, void* ptr, float opt);
// The host's audio thread, one call at a time: no allocation, no lock.
void VSTCALL processEntry(AEffect* effect, float** inputs, float** outputs,
                          std::int32_t sampleFrames);
void VSTCALL processReplacingEntry(AEffect* effect, float** inputs, float** outputs,
                                   std::int32_t sampleFrames);
// Any host thread, beside the audio thread (automation, an editor, a preset load): no allocation,
// no lock.
void VSTCALL setParameterEntry(AEffect* effect, std::int32_t index, float value);
float VSTCALL getParameterEntry(AEffect* effect, std::int32_t index);
