// A stereo block as a host hands it to the plug-in: two guarded input and two guarded output
// buffers, or the inputs used as outputs for processing in place.
#pragma once

#include <cmath>
#include <cstdint>

#include "host/plugin_instance.h"
#include "tests/support/guarded_buffer.h"

namespace envtest {

class StereoBlock {
public:
    explicit StereoBlock(std::int32_t frames)
        : frames_(frames),
          in_{GuardedBuffer<float>(static_cast<std::size_t>(frames)),
              GuardedBuffer<float>(static_cast<std::size_t>(frames))},
          out_{GuardedBuffer<float>(static_cast<std::size_t>(frames)),
               GuardedBuffer<float>(static_cast<std::size_t>(frames))} {}

    std::int32_t frames() const { return frames_; }
    float* in(int channel) { return in_[channel].data(); }
    float* out(int channel) { return out_[channel].data(); }

    // Music-like input: a different tone in each channel, up to full scale, starting at `start`
    // so that consecutive blocks continue the tones.
    void fillTones(std::int64_t start = 0, float level = 1.0f) {
        for (std::int32_t i = 0; i < frames_; ++i) {
            const double t = static_cast<double>(start + i);
            in(0)[i] =
                level * static_cast<float>(std::sin(t * 0.031) * std::fabs(std::sin(t * 0.0007)));
            in(1)[i] = level * static_cast<float>(std::sin(t * 0.17 + 1.0) * 0.8);
        }
    }

    void processReplacing(envhost::PluginInstance& instance, bool inPlace = false) {
        float* inputs[2] = {in(0), in(1)};
        float* outputs[2] = {inPlace ? in(0) : out(0), inPlace ? in(1) : out(1)};
        instance.processReplacing(inputs, outputs, frames_);
    }

    void process(envhost::PluginInstance& instance, bool inPlace = false) {
        float* inputs[2] = {in(0), in(1)};
        float* outputs[2] = {inPlace ? in(0) : out(0), inPlace ? in(1) : out(1)};
        instance.process(inputs, outputs, frames_);
    }

    bool guardsIntact() const {
        return in_[0].guardsIntact() && in_[1].guardsIntact() && out_[0].guardsIntact() &&
               out_[1].guardsIntact();
    }

    // The first frame of `samples` that is not a finite number, or -1.
    static std::int32_t firstNonFinite(const float* samples, std::int32_t frames) {
        for (std::int32_t i = 0; i < frames; ++i) {
            if (!std::isfinite(samples[i])) {
                return i;
            }
        }
        return -1;
    }

private:
    std::int32_t frames_;
    GuardedBuffer<float> in_[2];
    GuardedBuffer<float> out_[2];
};

}  // namespace envtest
