// Number-to-text helpers of the base: decibels, hertz, milliseconds, decimals and integers, each
// in at most 8 characters and the ending 0.
//
// NOT YET BUILT: each writes an empty text until the helpers land.
#include "frame/audioeffect.h"

void AudioEffect::dB2string(float, char* text) { text[0] = 0; }
void AudioEffect::Hz2string(float, char* text) { text[0] = 0; }
void AudioEffect::ms2string(float, char* text) { text[0] = 0; }
void AudioEffect::float2string(float, char* text) { text[0] = 0; }
void AudioEffect::long2string(std::int32_t, char* text) { text[0] = 0; }
