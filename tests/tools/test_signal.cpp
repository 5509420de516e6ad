// Writes the stereo test file that the host tests render: 32-bit float WAV at a given rate.
//
//   test_signal OUT.wav RATE LEADIN_SECONDS [NOTES]
//
// The file starts with LEADIN_SECONDS of silence, so that a host that has already run the
// plug-in on silence and a fresh render agree on the smoothed cutoff by the first note. Then
// eight notes of a quarter second (or the first NOTES of them: four reach every level below),
// each a decaying harmonic tone with a little noise, whose peaks step through the level range the
// cutoff table covers: full scale and louder (the table's last entry), middle levels and quiet
// ones near the threshold; the right channel plays another pitch at another level, so that the
// louder channel changes within notes. Half a second of silence ends the file, over which the
// filter rings down to exact zeros.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/signals.h"

namespace {

struct Note {
    double leftHz, leftPeak, rightHz, rightPeak;
};

constexpr Note kNotes[] = {
    {110.0, 1.0, 165.0, 0.5},  {220.0, 0.25, 330.0, 0.7}, {82.5, 0.05, 123.75, 0.02},
    {440.0, 1.25, 660.0, 0.1}, {55.0, 0.6, 41.25, 0.9},   {330.0, 0.01, 495.0, 0.004},
    {165.0, 0.4, 247.5, 0.4},  {110.0, 0.8, 73.33, 0.15},
};

constexpr double kPi = 3.14159265358979323846;

// A bright tone: the first six harmonics at falling weights, normalised to a peak near 1.
double tone(double phase) {
    double sum = 0.0;
    for (int h = 1; h <= 6; ++h) {
        sum += std::sin(2.0 * kPi * h * phase) / h;
    }
    return sum / 1.9;
}

// Deterministic noise in [-1, 1), from all 32 bits of the tests' generator.
double noise(envtest::Noise& generator) {
    return static_cast<double>(generator.nextBits()) / 2147483648.0 - 1.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: test_signal OUT.wav RATE LEADIN_SECONDS [NOTES]\n");
        return 2;
    }
    const int rate = std::atoi(argv[2]);
    const double leadIn = std::atof(argv[3]);
    const long allNotes = static_cast<long>(sizeof kNotes / sizeof kNotes[0]);
    const long noteCount = argc == 5 ? std::atol(argv[4]) : allNotes;
    if (rate <= 0 || leadIn < 0.0 || noteCount < 1 || noteCount > allNotes) {
        std::fprintf(stderr, "test_signal: bad rate, lead-in or count of notes (1 to %ld)\n",
                     allNotes);
        return 2;
    }
    const long leadFrames = std::lround(leadIn * rate);
    const long noteFrames = rate / 4;
    const long tailFrames = rate / 2;
    const long frames = leadFrames + noteCount * noteFrames + tailFrames;

    std::vector<float> samples(static_cast<std::size_t>(frames) * 2, 0.0f);
    envtest::Noise state(12345u);
    for (long n = 0; n < noteCount; ++n) {
        const Note& note = kNotes[n];
        for (long i = 0; i < noteFrames; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double envelope = std::exp(-t * 12.0) * std::min(1.0, t * 400.0);
            const double left =
                note.leftPeak * envelope * (tone(note.leftHz * t) + 0.02 * noise(state));
            const double right =
                note.rightPeak * envelope * (tone(note.rightHz * t) + 0.02 * noise(state));
            const std::size_t frame = static_cast<std::size_t>(leadFrames + n * noteFrames + i);
            samples[frame * 2] = static_cast<float>(left);
            samples[frame * 2 + 1] = static_cast<float>(right);
        }
    }

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "test_signal: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    if (written != frames) {
        std::fprintf(stderr, "test_signal: %s: short write\n", argv[1]);
        return 1;
    }
    std::printf("%ld\n", frames);
    return 0;
}
