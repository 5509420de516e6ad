// The built LV2 binary, loaded as an LV2 host loads it (dlopen, then lv2_descriptor), and an
// instance with its ports connected to buffers of its own: a control for each parameter, in units,
// the bypass and the meters, and the audio ports to the buffers of each run() call.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "effect/parameter_facts.h"
#include "lv2/ports.h"

#ifndef ENVFILTER_LV2_BINARY
#error "ENVFILTER_LV2_BINARY must name the built LV2 binary"
#endif

namespace envtest {

using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);

// The library stays loaded for the whole test program, as a host keeps it.
inline DescriptorFunction lv2DescriptorFunction() {
    static DescriptorFunction function = [] {
        void* library = dlopen(ENVFILTER_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            ADD_FAILURE() << dlerror();
            std::abort();
        }
        auto found = reinterpret_cast<DescriptorFunction>(dlsym(library, "lv2_descriptor"));
        if (found == nullptr) {
            ADD_FAILURE() << "no lv2_descriptor in " << ENVFILTER_LV2_BINARY;
            std::abort();
        }
        return found;
    }();
    return function;
}

class Lv2Instance {
public:
    explicit Lv2Instance(double rate) : descriptor_(lv2DescriptorFunction()(0)) {
        static const LV2_Feature* const kNoFeatures[] = {nullptr};
        handle_ = descriptor_->instantiate(descriptor_, rate, "", kNoFeatures);
        if (handle_ == nullptr) {
            ADD_FAILURE() << "instantiate failed";
            std::abort();
        }
        for (const ParameterFacts& facts : kParameterFacts) {
            controls_[facts.index] = static_cast<float>(facts.defaultUnits);
            descriptor_->connect_port(handle_, static_cast<std::uint32_t>(facts.index),
                                      &controls_[facts.index]);
        }
        descriptor_->connect_port(handle_, envlv2::kEnabled, &enabled_);
        for (std::size_t i = 0; i < std::size(envlv2::kMeters); ++i) {
            descriptor_->connect_port(handle_, envlv2::kMeters[i].index, &meters_[i]);
        }
    }
    ~Lv2Instance() { descriptor_->cleanup(handle_); }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    // The control port of a parameter, as a host writes it.
    float& control(ParameterIndex index) { return controls_[index]; }
    // The bypass port (1 enabled, 0 bypassed), as a host writes it.
    float& enabled() { return enabled_; }
    // The meters as the last run() left them: the input level (dB) and the cutoff (Hz).
    float level() const { return meters_[0]; }
    float cutoff() const { return meters_[1]; }

    void activate() { descriptor_->activate(handle_); }
    void deactivate() { descriptor_->deactivate(handle_); }

    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
             std::uint32_t frames) {
        connect(envlv2::kInLeft, const_cast<float*>(inLeft));
        connect(envlv2::kInRight, const_cast<float*>(inRight));
        connect(envlv2::kOutLeft, outLeft);
        connect(envlv2::kOutRight, outRight);
        descriptor_->run(handle_, frames);
    }

    void connect(std::uint32_t port, void* data) { descriptor_->connect_port(handle_, port, data); }
    void runOnly(std::uint32_t frames) { descriptor_->run(handle_, frames); }

private:
    const LV2_Descriptor* descriptor_;
    LV2_Handle handle_ = nullptr;
    float controls_[kParameterCount] = {};
    float enabled_ = 1.0f;
    float meters_[std::size(envlv2::kMeters)] = {};
};

}  // namespace envtest
