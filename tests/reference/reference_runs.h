// The reference runs: fixed signals, settings and block patterns that every build renders through
// the built library. The x86-64 build's outputs are kept in this folder (one file per run, raw
// little-endian 32-bit floats, left and right interleaved); every build compares its own with them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/plugin_instance.h"
#include "tests/support/bits.h"
#include "tests/support/block_render.h"
#include "tests/support/parameter_expectations.h"
#include "tests/support/signals.h"

namespace envtest {

// A change that the host makes before the block that starts at `frame`.
struct HostChange {
    std::size_t frame;
    enum Kind { parameter, program, sampleRate } kind;
    std::int32_t index;  // the parameter's, or the program's
    float value;         // the parameter's value, or the sample rate
};

struct ReferenceRun {
    const char* name;
    // Set in the current program before the first block.
    std::array<float, kParameterCount> parameters;
    StereoSignal (*signal)();
    std::vector<std::size_t> blocks;  // cycled through
    bool accumulate;                  // process onto outputs that hold `prefill`, else replacing
    float prefill;
    std::vector<HostChange> changes;
};

// The signals use nothing but additions, multiplications and divisions, which every build's
// test program does alike in IEEE arithmetic; the mathematical functions of the C libraries
// (sin, exp, pow) differ in their last bits from one platform to the next.

// A sine oscillator: every frame a rotation by the angle w where tan(w/2) = t, renormalised. It
// starts at the angle whose half-angle tangent is `start`.
class Oscillator {
public:
    explicit Oscillator(double start = 0.0) : c_(1.0 - start * start), s_(2.0 * start) {
        const double n = 1.0 / (1.0 + start * start);
        c_ *= n;
        s_ *= n;
    }
    double next(double t) {
        const double n = 1.0 / (1.0 + t * t);
        const double cw = (1.0 - t * t) * n;
        const double sw = 2.0 * t * n;
        const double c = c_ * cw - s_ * sw;
        const double s = s_ * cw + c_ * sw;
        const double g = 1.5 - 0.5 * (c * c + s * s);  // keeps the radius at 1
        c_ = c * g;
        s_ = s * g;
        return s_;
    }

private:
    double c_, s_;
};

// Music-like: a noise burst that fades, two decaying tones an octave apart, and a gap, in turn.
inline StereoSignal music(std::uint32_t seed) {
    const std::size_t frames = 8820;
    const std::size_t phrase = 2205;
    StereoSignal s(frames);
    Noise noise(seed);
    Oscillator low, high(0.2);
    double env = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t part = (i / phrase) % 4;
        if (i % phrase == 0) {
            env = 0.9;
        }
        env *= part == 0 ? 0.9993 : 0.9995;
        const double l = low.next(0.03);
        const double h = high.next(0.062);
        switch (part) {
            case 0:
                s.left[i] = static_cast<float>(env) * noise.next();
                s.right[i] = static_cast<float>(env) * noise.next();
                break;
            case 1:
            case 2:
                s.left[i] = static_cast<float>(env * l);
                s.right[i] = static_cast<float>(env * h);
                break;
            default: break;
        }
    }
    return s;
}

// A tremolo tone whose pitch rises from about 7 Hz to about 2 kHz; a steady tone on the right.
inline StereoSignal resonantSweep() {
    const std::size_t frames = 8192;
    StereoSignal s(frames);
    Oscillator sweep, tremolo, steady(0.1);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(frames);
        const double depth = 0.55 + 0.45 * tremolo.next(0.0023);
        s.left[i] = static_cast<float>(0.8 * depth * sweep.next(0.0005 + 0.15 * t * t));
        s.right[i] = static_cast<float>(0.5 * steady.next(0.011));
    }
    return s;
}

// Noise from quiet to well beyond full scale, in steps.
inline StereoSignal loudNoise() {
    const std::size_t frames = 8192;
    StereoSignal s(frames);
    Noise noise(7);
    const float steps[] = {0.02f, 0.3f, 1.0f, 1.6f, 0.6f, 3.0f, 0.1f, 0.0f};
    for (std::size_t i = 0; i < frames; ++i) {
        const float gain = steps[i / 1024];
        s.left[i] = gain * noise.next();
        s.right[i] = 0.5f * gain * noise.next();
    }
    return s;
}

// Two tones that decay from full scale far into the subnormal range of floats (2^-160) and on to 0.
inline StereoSignal tail() {
    const std::size_t frames = 8192;
    StereoSignal s(frames);
    Oscillator left, right(0.3);
    double env = 1.0;
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] = static_cast<float>(env * left.next(0.025));
        s.right[i] = static_cast<float>(env * right.next(0.035));
        env *= 0.98655;
    }
    return s;
}

inline StereoSignal firstMusic() { return music(1); }
inline StereoSignal otherMusic() { return music(3); }

inline const std::vector<ReferenceRun>& referenceRuns() {
    static const std::vector<ReferenceRun> runs = {
        {"music_default", expectedDefaults(), firstMusic, {512}, false, 0.0f, {}},
        {"resonant_sweep",
         perParameter<float>({0.35f, 0.97f, 0.8f, 0.25f, 0.05f, 0.7f}),
         resonantSweep,
         {64, 1, 333, 1024},
         false,
         0.0f,
         {}},
        {"loud_noise_accumulating",
         perParameter<float>({0.9f, 0.6f, 0.15f, 0.6f, 0.3f, 0.2f}),
         loudNoise,
         {256},
         true,
         0.125f,
         {}},
        {"automation",
         expectedDefaults(),
         otherMusic,
         {441},
         false,
         0.0f,
         {{882, HostChange::parameter, 0, 0.7f},
          {1764, HostChange::parameter, 1, 0.9f},
          {2646, HostChange::parameter, 2, 0.3f},
          {3528, HostChange::parameter, 3, 0.5f},
          {4410, HostChange::program, 2, 0.0f},
          {5292, HostChange::parameter, 4, 0.8f},
          {6174, HostChange::sampleRate, 0, 96000.0f},
          {7056, HostChange::parameter, 5, 0.05f}}},
        {"ring_down",
         perParameter<float>({0.6f, 1.0f, 0.5f, 0.0f, 0.1f, 0.9f}),
         tail,
         {4096},
         false,
         0.0f,
         {}},
    };
    return runs;
}

// What a host tells the plug-in between two blocks.
inline void applyChange(envhost::PluginInstance& plugin, const HostChange& change) {
    switch (change.kind) {
        case HostChange::parameter: plugin.setParameter(change.index, change.value); break;
        case HostChange::program: plugin.dispatch(effSetProgram, 0, change.index); break;
        case HostChange::sampleRate:
            plugin.dispatch(effSetSampleRate, 0, 0, nullptr, change.value);
            break;
    }
}

// Renders a run through an instance freshly made. `aroundAudio` makes each audio call (it may
// set up the caller's floating-point state around it).
inline StereoSignal render(
    envhost::PluginInstance& plugin, const ReferenceRun& run,
    const std::function<void(const std::function<void()>&)>& aroundAudio =
        [](const std::function<void()>& call) { call(); }) {
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        plugin.setParameter(index, run.parameters[index]);
    }
    StereoSignal in = run.signal();
    StereoSignal out(in.frames());
    std::fill(out.left.begin(), out.left.end(), run.prefill);
    std::fill(out.right.begin(), out.right.end(), run.prefill);
    std::size_t nextChange = 0;
    renderInBlocks(
        in, out, run.blocks,
        [&](std::size_t, std::size_t firstFrame, float** inputs, float** outputs,
            std::size_t frames) {
            for (; nextChange < run.changes.size() && run.changes[nextChange].frame <= firstFrame;
                 ++nextChange) {
                applyChange(plugin, run.changes[nextChange]);
            }
            const auto n = static_cast<std::int32_t>(frames);
            aroundAudio([&] {
                if (run.accumulate) {
                    plugin.process(inputs, outputs, n);
                } else {
                    plugin.processReplacing(inputs, outputs, n);
                }
            });
        });
    return out;
}

inline std::string referenceFileName(const ReferenceRun& run) {
    return std::string(run.name) + ".f32";
}

// Little-endian 32-bit floats, left and right interleaved.
inline std::vector<unsigned char> encode(const StereoSignal& s) {
    std::vector<unsigned char> bytes;
    bytes.reserve(s.frames() * 8);
    auto put = [&bytes](float v) {
        const std::uint32_t bits = bitsOf(v);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<unsigned char>(bits >> shift));
        }
    };
    for (std::size_t i = 0; i < s.frames(); ++i) {
        put(s.left[i]);
        put(s.right[i]);
    }
    return bytes;
}

inline StereoSignal decode(const std::vector<unsigned char>& bytes) {
    StereoSignal s(bytes.size() / 8);
    auto get = [&bytes](std::size_t at) {
        std::uint32_t bits = 0;
        for (int k = 3; k >= 0; --k) {
            bits = (bits << 8) | bytes[at + static_cast<std::size_t>(k)];
        }
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    for (std::size_t i = 0; i < s.frames(); ++i) {
        s.left[i] = get(8 * i);
        s.right[i] = get(8 * i + 4);
    }
    return s;
}

}  // namespace envtest
