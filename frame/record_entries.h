// The five plain functions that the base places in the record. Each finds the object through the
// record's `object` field and calls its virtual operation, so the effect's replacements run.
#pragma once

#include "frame/aeffect.h"

VstIntPtr VSTCALL dispatchEntry(AEffect* effect, std::int32_t opCode, std::int32_t index,
                                VstIntPtr value, void* ptr, float opt);
void VSTCALL processEntry(AEffect* effect, float** inputs, float** outputs,
                          std::int32_t sampleFrames);
void VSTCALL setParameterEntry(AEffect* effect, std::int32_t index, float value);
float VSTCALL getParameterEntry(AEffect* effect, std::int32_t index);
void VSTCALL processReplacingEntry(AEffect* effect, float** inputs, float** outputs,
                                   std::int32_t sampleFrames);
