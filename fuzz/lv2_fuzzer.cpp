// Drives instances of the built LV2 plug-in as a careless LV2 host would, with a sequence of
// calls that the fuzzer chooses: control ports set to anything (NaN, infinities, huge values,
// values outside their ranges, subnormal ones), runs of any length with hostile samples, in
// place and not, ports connected and disconnected, activate and deactivate in any order, any
// sample rate at instantiation.
//
// After every run it checks what a host relies on: the control ports (the bypass among them) and
// the input buffers are left as the host wrote them (unless an output shares the buffer), each
// meter lies within its declared range, and a channel's output is finite whenever every input
// sample since activation was finite and bounded and the rate is plausible (every port value is
// clamped to its range, so the stored values lie in 0..1).
// AddressSanitizer and UBSan watch everything else.
#include <dlfcn.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lv2/ports.h"

#ifndef ENVFILTER_LV2_BINARY
#error "ENVFILTER_LV2_BINARY must name the built LV2 binary"
#endif

const char envfuzz::kFuzzerName[] = "lv2_fuzzer";

namespace {

using envfuzz::check;

// The ports as the description gives them (lv2/ports.h, from which it is written): a control for
// each parameter at its index, then the audio.
using envlv2::kEnabled;
using envlv2::kInLeft;
using envlv2::kInRight;
using envlv2::kMeters;
using envlv2::kOutLeft;
using envlv2::kOutRight;
constexpr std::uint32_t kControls = kParameterCount;
constexpr std::uint32_t kMaxFrames = 2048;
constexpr int kMaxCalls = 128;
constexpr float kAudioBound = 1e15f;
constexpr double kLowestPlausibleRate = 1000.0;

const LV2_Descriptor* descriptor = nullptr;

float consumeFloat(FuzzedDataProvider& data) {
    static const float telling[] = {0.0f,
                                    -0.0f,
                                    1.0f,
                                    -1.0f,
                                    0.5f,
                                    50.0f,
                                    -52.5f,
                                    63.5f,
                                    210.0f,
                                    2400.0f,
                                    6000.0f,
                                    6000.5f,
                                    -100.0f,
                                    100.0f,
                                    251.0f,
                                    510.0f,
                                    1e-45f,
                                    1e30f,
                                    -1e30f,
                                    std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN()};
    if (data.ConsumeBool()) {
        return telling[data.ConsumeIntegralInRange<std::size_t>(0, std::size(telling) - 1)];
    }
    const auto bits = data.ConsumeIntegral<std::uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool sound(float x) { return std::isfinite(x) && std::fabs(x) <= kAudioBound; }

// One instance as the fuzzer's host holds it.
struct Instance {
    LV2_Handle handle = nullptr;
    float controls[kControls + 1] = {};  // the defaults in units, then the bypass port's value
    float meters[std::size(kMeters)] = {};
    std::vector<float> in[2] = {std::vector<float>(kMaxFrames), std::vector<float>(kMaxFrames)};
    std::vector<float> out[2] = {std::vector<float>(kMaxFrames), std::vector<float>(kMaxFrames)};
    bool unsound = true;  // until activated with sound input since
    bool plausible = false;
};

// Hostile samples for both inputs: `frames` of them at a fuzzed level.
void fillInputs(FuzzedDataProvider& data, Instance& instance, std::uint32_t frames) {
    const float level = consumeFloat(data);
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (auto& channel : instance.in) {
            channel[i] =
                data.remaining_bytes() >= 2
                    ? level * static_cast<float>(data.ConsumeIntegral<std::int16_t>()) / 32768.0f
                    : 0.0f;
            instance.unsound = instance.unsound || !sound(channel[i]);
        }
    }
}

// A run, in place or not, and what a host relies on after it.
void fuzzRun(FuzzedDataProvider& data, Instance& instance) {
    const auto frames = data.ConsumeIntegralInRange<std::uint32_t>(0, kMaxFrames);
    const bool inPlace = data.ConsumeBool();
    fillInputs(data, instance, frames);
    auto& in = instance.in;
    const float* controls = instance.controls;
    const std::vector<float> before[2] = {in[0], in[1]};
    float controlsBefore[kControls + 1];
    std::memcpy(controlsBefore, controls, sizeof controlsBefore);
    float* outLeft = inPlace ? in[0].data() : instance.out[0].data();
    float* outRight = inPlace ? in[1].data() : instance.out[1].data();
    descriptor->connect_port(instance.handle, kInLeft, in[0].data());
    descriptor->connect_port(instance.handle, kInRight, in[1].data());
    descriptor->connect_port(instance.handle, kOutLeft, outLeft);
    descriptor->connect_port(instance.handle, kOutRight, outRight);
    descriptor->run(instance.handle, frames);
    check(std::memcmp(controlsBefore, controls, sizeof controlsBefore) == 0,
          "run wrote a control input");
    for (std::size_t i = 0; i < std::size(kMeters); ++i) {
        check(instance.meters[i] >= kMeters[i].minimum && instance.meters[i] <= kMeters[i].maximum,
              "a meter outside its range");
    }
    if (!inPlace) {
        for (int c = 0; c < 2; ++c) {
            check(std::memcmp(before[c].data(), in[c].data(), frames * sizeof(float)) == 0,
                  "run wrote an input buffer");
        }
    }
    if (instance.plausible && !instance.unsound) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            check(std::isfinite(outLeft[i]) && std::isfinite(outRight[i]),
                  "a non-finite output from sound input");
        }
    }
}

// One call of the fuzzer's choosing.
void fuzzCall(FuzzedDataProvider& data, Instance& instance) {
    switch (data.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:  // a control port, or the bypass
            instance.controls[data.ConsumeIntegralInRange<std::uint32_t>(0, kControls)] =
                consumeFloat(data);
            break;
        case 1:
            descriptor->activate(instance.handle);
            instance.unsound = false;
            break;
        case 2: descriptor->deactivate(instance.handle); break;
        case 3: {  // disconnect or reconnect a control port or the bypass
            const auto control = data.ConsumeIntegralInRange<std::uint32_t>(0, kControls);
            const std::uint32_t port = control < kControls ? control : kEnabled;
            descriptor->connect_port(instance.handle, port,
                                     data.ConsumeBool() ? nullptr : &instance.controls[control]);
            break;
        }
        default: fuzzRun(data, instance); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    void* library = dlopen(ENVFILTER_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    check(library != nullptr, "cannot load the LV2 binary");
    auto entry = reinterpret_cast<const LV2_Descriptor* (*)(std::uint32_t)>(
        dlsym(library, "lv2_descriptor"));
    check(entry != nullptr && (descriptor = entry(0)) != nullptr, "no descriptor");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    static const double kRates[] = {
        44100.0, 48000.0, 96000.0,  8000.0, 1000.0,
        1.0,     0.0,     -44100.0, 1e12,   std::numeric_limits<double>::quiet_NaN()};
    const double rate = kRates[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kRates) - 1)];
    const LV2_Feature* const noFeatures[] = {nullptr};
    Instance instance;
    instance.handle = descriptor->instantiate(descriptor, rate, "", noFeatures);
    check(instance.handle != nullptr, "instantiate failed");
    instance.plausible = rate >= kLowestPlausibleRate && rate <= 768000.0;
    for (std::uint32_t i = 0; i < kControls; ++i) {
        instance.controls[i] = static_cast<float>(kParameterFacts[i].defaultUnits);
        descriptor->connect_port(instance.handle, i, &instance.controls[i]);
    }
    instance.controls[kControls] = 1.0f;
    descriptor->connect_port(instance.handle, kEnabled, &instance.controls[kControls]);
    for (std::size_t i = 0; i < std::size(kMeters); ++i) {
        instance.meters[i] = static_cast<float>(kMeters[i].minimum);
        descriptor->connect_port(instance.handle, kMeters[i].index, &instance.meters[i]);
    }
    for (int call = 0; call < kMaxCalls && data.remaining_bytes() > 0; ++call) {
        fuzzCall(data, instance);
    }
    descriptor->cleanup(instance.handle);
    return 0;
}
