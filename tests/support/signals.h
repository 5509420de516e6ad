// Deterministic stereo test signals, for the tests and the benchmarks alike.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace envtest {

struct StereoSignal {
    std::vector<float> left, right;
    explicit StereoSignal(std::size_t frames = 0) : left(frames), right(frames) {}
    std::size_t frames() const { return left.size(); }
};

// A small fixed-seed generator: the same noise on every machine. The one 32-bit linear
// congruential generator of the tests, the fuzzer and the test-file writers.
class Noise {
public:
    explicit Noise(std::uint32_t seed = 1) : state_(seed) {}
    // The next state, all 32 bits, for a user that maps them in a way of its own.
    std::uint32_t nextBits() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    float next() {  // -1 to 1
        return static_cast<float>(nextBits() >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }

private:
    std::uint32_t state_;
};

// Music-like: noise bursts, decaying tones and gaps of silence, in both channels a little apart.
inline StereoSignal musicLike(std::size_t frames, std::uint32_t seed = 1) {
    StereoSignal s(frames);
    Noise noise(seed);
    const std::size_t phrase = 4410;  // 0.1 s at 44.1 kHz
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t part = (i / phrase) % 4;
        const float t = static_cast<float>(i % phrase);
        float l = 0.0f;
        float r = 0.0f;
        switch (part) {
            case 0: {  // a burst of noise that fades
                const float env = 0.8f * std::exp(-t / 1500.0f);
                l = env * noise.next();
                r = env * noise.next();
                break;
            }
            case 1:  // a decaying tone, the right one an octave up
            case 2: {
                const float env = 0.9f * std::exp(-t / 2000.0f);
                l = env * std::sin(0.0627f * t);
                r = env * std::sin(0.1254f * t + 0.3f);
                break;
            }
            default:  // a gap
                break;
        }
        s.left[i] = l;
        s.right[i] = r;
    }
    return s;
}

// A tone far below audibility that decays on through the subnormal range of floats to 0: from
// 2^-120 at the start to 2^-150 at the end, so most samples, and the filter state they drive,
// are subnormal.
inline StereoSignal denormalTail(std::size_t frames) {
    StereoSignal s(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double env =
            std::pow(2.0, -120.0 - 30.0 * static_cast<double>(i) / static_cast<double>(frames));
        s.left[i] = static_cast<float>(env * std::sin(0.05 * static_cast<double>(i)));
        s.right[i] = static_cast<float>(env * std::cos(0.07 * static_cast<double>(i)));
    }
    return s;
}

// Music-like input with samples that are not numbers scattered through both channels.
inline StereoSignal withNaNs(StereoSignal s) {
    for (std::size_t i = 0; i < s.frames(); ++i) {
        if (i % 97 == 5) {
            s.left[i] = std::nan("");
        }
        if (i % 101 == 50) {
            s.right[i] = std::nan("");
        }
    }
    return s;
}

}  // namespace envtest
