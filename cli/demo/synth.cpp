// The demo's input, made in memory: a plucked bass line in stereo at 44.1 kHz.
#include "cli/demo/synth.h"

#include <algorithm>
#include <cmath>

namespace envcli {

namespace {

constexpr double kTempo = 120.0;             // beats per minute
constexpr double kStep = 60.0 / kTempo / 4;  // a sixteenth note, in seconds
constexpr int kSteps = 48;                   // three bars
constexpr double kTail = 0.5;                // silence after the last note

struct Note {
    int step;    // start, in sixteenths
    int length;  // in sixteenths
    int midi;    // pitch
    bool accent;
};

// E minor, around E1: accents on the strong beats, soft notes between, bars that breathe.
constexpr Note kLine[] = {
    {0, 2, 28, true},   {3, 1, 40, false},  {4, 1, 28, false},  {6, 2, 31, true},
    {10, 1, 33, false}, {12, 2, 35, true},  {14, 1, 38, false}, {16, 3, 28, true},
    {22, 1, 28, false}, {23, 1, 40, false}, {28, 3, 31, true},  {32, 1, 33, true},
    {33, 1, 33, false}, {34, 1, 45, false}, {36, 3, 31, true},  {40, 4, 28, true},
    {44, 1, 40, false},
};

// A sawtooth with the step smoothed over one sample on each side (polyBLEP), so the top of the
// spectrum is not full of aliases.
double polyBlep(double phase, double increment) {
    if (phase < increment) {
        const double t = phase / increment;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - increment) {
        const double t = (phase - 1.0) / increment;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

void addNote(const Note& note, int sampleRate, std::vector<float>& out) {
    const double hz = 440.0 * std::pow(2.0, (note.midi - 69) / 12.0);
    const double increment = hz / sampleRate;
    const double amplitude = note.accent ? 0.85 : 0.12;
    const double decay = note.accent ? 0.30 : 0.12;  // seconds to fall by 1/e
    const double attack = 0.003;
    const double release = 0.02;
    const double gate = note.length * kStep - 0.01;
    const auto start = static_cast<std::size_t>(note.step * kStep * sampleRate);
    const auto frames = static_cast<std::size_t>((gate + release) * sampleRate);
    double phase = 0.0;
    for (std::size_t i = 0; i < frames && start + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double envelope = amplitude * std::exp(-t / decay) * std::min(1.0, t / attack);
        if (t > gate) {
            envelope *= std::max(0.0, 1.0 - (t - gate) / release);
        }
        const double saw = 2.0 * phase - 1.0 - polyBlep(phase, increment);
        // A little of the fundamental under the saw, for weight.
        const double sine = std::sin(2.0 * std::acos(-1.0) * phase);
        out[start + i] += static_cast<float>(envelope * (0.8 * saw + 0.35 * sine));
        phase += increment;
        if (phase >= 1.0) {
            phase -= 1.0;
        }
    }
}

}  // namespace

Phrase bassPhrase(int sampleRate) {
    Phrase phrase;
    phrase.sampleRate = sampleRate;
    const auto frames = static_cast<std::size_t>((kSteps * kStep + kTail) * sampleRate);
    phrase.left.assign(frames, 0.0f);
    for (const Note& note : kLine) {
        addNote(note, sampleRate, phrase.left);
    }
    // The same line on both sides, the right a touch quieter: a stereo file, not two mono ones.
    phrase.right.resize(frames);
    std::transform(phrase.left.begin(), phrase.left.end(), phrase.right.begin(),
                   [](float sample) { return 0.9f * sample; });
    return phrase;
}

std::string bassPhraseDescription() {
    return "a plucked bass line, three bars at 120 bpm: accented notes, soft notes and rests";
}

}  // namespace envcli
