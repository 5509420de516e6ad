// The demo's input, made in memory: a plucked bass line with accents and rests, a few seconds of
// stereo at 44.1 kHz. Loud accented notes should open the envelope filter, soft notes open it a
// little, and the rests let it close.
#pragma once

#include <string>
#include <vector>

namespace envcli {

struct Phrase {
    int sampleRate;
    std::vector<float> left;
    std::vector<float> right;
};

Phrase bassPhrase(int sampleRate = 44100);

// One line about the phrase, for the picture and the messages.
std::string bassPhraseDescription();

}  // namespace envcli
