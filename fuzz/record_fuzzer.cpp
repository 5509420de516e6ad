// Drives instances of the built plug-in through their records, as a careless host would, with a
// sequence of requests that the fuzzer chooses: every dispatcher code and codes far outside the
// table, any index, value and float; parameters set to anything (NaN, infinities, huge,
// subnormal, negative); program and sample-rate changes; blocks of any length with hostile
// samples, in place and not, accumulating and replacing; instances closed and opened anew.
//
// After every call it checks what a host relies on:
//   - nothing is read or written outside the buffers the host handed over (guard bytes, poisoned
//     under AddressSanitizer), a buffer the request does not name stays as it was, and every
//     text the plug-in writes ends within the buffer;
//   - getParameter gives back, bit for bit, what was stored, per program;
//   - the program number, the program names and the fixed answers are those a host expects;
//   - the caller's x87 control word and MXCSR are as the host set them;
//   - a channel's output is finite whenever its input is finite, the current program's values
//     lie in 0..1 and the sample rate is plausible, and nothing unsound came before since the
//     last reset of the filter.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "host/host.h"
#include "host/plugin_instance.h"
#include "host/plugin_library.h"
#include "tests/support/bits.h"
#include "tests/support/fp_control.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/parameter_expectations.h"

#ifndef ENVFILTER_PLUGIN_PATH
#error "ENVFILTER_PLUGIN_PATH must name the built plug-in library"
#endif

const char envfuzz::kFuzzerName[] = "record_fuzzer";

namespace {

using envfuzz::check;
using envfuzz::fail;
using envtest::bitsOf;
using envtest::FpControl;
using envtest::GuardedBuffer;

constexpr int kPrograms = 4;
constexpr int kParams = kParameterCount;  // the record must say as many (open)
constexpr std::int32_t kMaxFrames = 4096;
constexpr int kMaxRequests = 256;
// Inputs up to this magnitude cannot overflow a stable filter; beyond it the engine (which never
// clips) may legitimately overflow to infinity.
constexpr float kAudioBound = 1e15f;
// The lowest sample rate at which the smoothing coefficients stay at or below 1 for every
// Raise and Decay time in 0..1.
constexpr float kLowestPlausibleRate = 1000.0f;
constexpr std::int32_t kIdentity = 0x4E764566;  // 'NvEf'

const envhost::PluginLibrary* library = nullptr;

// A float as hosts and hostile data produce them: the fuzzer picks a telling value or raw bits.
float consumeFloat(FuzzedDataProvider& data) {
    static const float telling[] = {0.0f,
                                    -0.0f,
                                    1.0f,
                                    0.5f,
                                    0.25f,
                                    0.999999f,
                                    1.0000001f,
                                    -1.0f,
                                    2.0f,
                                    1e-45f,
                                    1e-40f,
                                    1.17549435e-38f,
                                    1e-30f,
                                    1e-7f,
                                    44100.0f,
                                    48000.0f,
                                    1000.0f,
                                    999.0f,
                                    500.0f,
                                    8000.0f,
                                    192000.0f,
                                    1e30f,
                                    -1e30f,
                                    std::numeric_limits<float>::max(),
                                    -std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(),
                                    -std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::signaling_NaN()};
    switch (data.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: return data.PickValueInArray(telling);
        case 1: return data.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
        default: {
            std::uint32_t bits = data.ConsumeIntegral<std::uint32_t>();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
    }
}

// What the host knows it has told the plug-in.
struct Model {
    std::uint32_t values[kPrograms][kParams];
    std::string names[kPrograms];
    int program = 0;
    float rate = 44100.0f;
    // Per channel: could the filter state hold something non-finite since the last reset?
    bool tainted[2] = {false, false};

    Model() {
        constexpr std::array<float, kParameterCount> defaults = envtest::expectedDefaults();
        for (int p = 0; p < kPrograms; ++p) {
            for (int i = 0; i < kParams; ++i) {
                values[p][i] = bitsOf(defaults[i]);
            }
            names[p] = "Init.";
        }
    }

    void resetFilter() { tainted[0] = tainted[1] = false; }

    bool soundSettings() const {
        for (int i = 0; i < kParams; ++i) {
            float value;
            std::memcpy(&value, &values[program][i], sizeof value);
            if (!(value >= 0.0f && value <= 1.0f)) {
                return false;
            }
        }
        return rate >= kLowestPlausibleRate && std::isfinite(rate);
    }
};

class Session {
public:
    explicit Session(FuzzedDataProvider& data) : data_(data) { open(); }

    void run() {
        for (int n = 0; n < kMaxRequests && data_.remaining_bytes() > 0; ++n) {
            switch (data_.ConsumeIntegralInRange<int>(0, 5)) {
                case 0: dispatch(); break;
                case 1: setParameter(); break;
                case 2: getParameter(); break;
                case 3:
                case 4: processBlock(); break;
                default: textRequest(); break;
            }
            checkStoredValues();
        }
        closeInstance();
    }

private:
    // Every call into the plug-in goes through here: the caller's control settings must survive.
    template <typename Call>
    auto call(Call&& record) {
        const FpControl before = envtest::readFpControl();
        struct Restore {
            FpControl before;
            ~Restore() {
                check(envtest::readFpControl() == before,
                      "a call changed the caller's x87 or MXCSR");
            }
        } restore{before};
        return record();
    }

    void open() {
        std::string error;
        instance_ = envhost::PluginInstance::create(*library, host_, &error);
        if (!instance_) {
            fail(error.c_str());
        }
        check(instance_->record()->numParams == kParams,
              "the record has another number of parameters than the tests expect");
        model_ = Model();
    }

    void closeInstance() {
        check(call([&] { return instance_->close(); }) == 1, "effClose did not answer 1");
        instance_.reset();
    }

    void checkStoredValues() {
        for (int i = 0; i < kParams; ++i) {
            const float value = call([&] { return instance_->getParameter(i); });
            check(bitsOf(value) == model_.values[model_.program][i],
                  "getParameter did not give back the stored value");
        }
        check(call([&] { return instance_->dispatch(effGetProgram); }) == model_.program,
              "effGetProgram gave another program");
    }

    void setParameter() {
        const std::int32_t index = data_.ConsumeBool()
                                       ? data_.ConsumeIntegralInRange(0, kParams - 1)
                                       : data_.ConsumeIntegral<std::int32_t>();
        const float value = consumeFloat(data_);
        call([&] { instance_->setParameter(index, value); });
        if (index >= 0 && index < kParams) {
            model_.values[model_.program][index] = bitsOf(value);
        }
    }

    void getParameter() {
        const std::int32_t index = data_.ConsumeIntegral<std::int32_t>();
        const float value = call([&] { return instance_->getParameter(index); });
        const std::uint32_t expected =
            index >= 0 && index < kParams ? model_.values[model_.program][index] : bitsOf(0.0f);
        check(bitsOf(value) == expected, "getParameter gave something other than what was stored");
    }

    // A text request through a buffer of a size hosts use, at least as large as the plug-in's
    // longest text of that kind; filled with what the host's memory happened to hold.
    void textRequest() {
        static const std::int32_t codes[] = {effGetParamName, effGetParamLabel, effGetParamDisplay,
                                             effGetProgramName};
        const std::int32_t code = data_.PickValueInArray(codes);
        const std::size_t longest = code == effGetProgramName ? 31
                                    : code == effGetParamName ? 10
                                                              : 8;
        static const std::size_t hostSizes[] = {0, 16, 24, 32, 64, 256};
        std::size_t size = data_.PickValueInArray(hostSizes);
        if (size < longest + 1) {
            size = longest + 1;
        }
        const std::int32_t index = data_.ConsumeBool()
                                       ? data_.ConsumeIntegralInRange(0, kParams - 1)
                                       : data_.ConsumeIntegral<std::int32_t>();
        const unsigned char fill = data_.ConsumeIntegral<unsigned char>() | 1;

        GuardedBuffer<char> buffer(size);
        std::memset(buffer.data(), fill, size);
        const VstIntPtr answer =
            call([&] { return instance_->dispatch(code, index, 0, buffer.data(), 0.0f); });
        check(answer == 0, "a text request answered other than 0");
        check(buffer.guardsIntact(), "a text request wrote outside the host's buffer");

        const bool writes = code == effGetProgramName || (index >= 0 && index < kParams);
        if (!writes) {
            for (std::size_t i = 0; i < size; ++i) {
                check(static_cast<unsigned char>(buffer[i]) == fill,
                      "a text request for a parameter that does not exist wrote to the buffer");
            }
            return;
        }
        const void* end = std::memchr(buffer.data(), 0, longest + 1);
        check(end != nullptr, "a text does not end within the plug-in's longest text");
        if (code == effGetProgramName) {
            check(model_.names[model_.program] == buffer.data(),
                  "the program name is not the one set");
        }
    }

    void dispatch() {
        std::int32_t code;
        switch (data_.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: code = data_.ConsumeIntegral<std::int32_t>(); break;
            case 1: code = data_.ConsumeIntegralInRange<std::int32_t>(effNumOpcodes, 1000); break;
            default: code = data_.ConsumeIntegralInRange<std::int32_t>(0, effNumOpcodes - 1); break;
        }
        const std::int32_t index = data_.ConsumeIntegral<std::int32_t>();
        VstIntPtr value = data_.ConsumeBool() ? data_.ConsumeIntegralInRange<VstIntPtr>(-2, 5)
                                              : data_.ConsumeIntegral<VstIntPtr>();
        const float opt = consumeFloat(data_);

        switch (code) {
            case effClose:
                closeInstance();
                open();
                return;
            case effSetProgramName: setProgramName(index, value, opt); return;
            case effGetProgramName:
            case effGetParamLabel:
            case effGetParamDisplay:
            case effGetParamName: textRequest(); return;
            default: break;
        }

        // Every other request names no buffer to write: whatever ptr points at stays as it was.
        static const std::size_t sizes[] = {1, 8, 16, 64, 256};
        GuardedBuffer<unsigned char> buffer(data_.PickValueInArray(sizes));
        const unsigned char fill = data_.ConsumeIntegral<unsigned char>();
        std::memset(buffer.data(), fill, buffer.size());
        void* ptr = data_.ConsumeBool() ? buffer.data() : nullptr;

        const VstIntPtr answer =
            call([&] { return instance_->dispatch(code, index, value, ptr, opt); });

        check(buffer.guardsIntact(), "a request wrote outside the host's buffer");
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            check(buffer[i] == fill, "a request wrote to a buffer it has no business with");
        }
        switch (code) {
            case effSetProgram:
                if (value >= 0 && value < kPrograms) {
                    model_.program = static_cast<int>(value);
                    model_.resetFilter();
                }
                check(answer == 0, "effSetProgram answered other than 0");
                break;
            case effGetProgram:
                check(answer == model_.program, "effGetProgram gave another program");
                break;
            case effSetSampleRate:
                model_.rate = opt;
                model_.resetFilter();
                check(answer == 0, "effSetSampleRate answered other than 0");
                break;
            case effIdentify: check(answer == kIdentity, "effIdentify gave another code"); break;
            default: check(answer == 0, "a request answered other than 0"); break;
        }
    }

    void setProgramName(std::int32_t index, VstIntPtr value, float opt) {
        const std::string name = data_.ConsumeRandomLengthString(48);
        GuardedBuffer<char> buffer(name.size() + 1);
        std::memcpy(buffer.data(), name.c_str(), name.size() + 1);
        call([&] {
            return instance_->dispatch(effSetProgramName, index, value, buffer.data(), opt);
        });
        check(buffer.guardsIntact(), "effSetProgramName read or wrote outside the host's text");
        check(std::memcmp(buffer.data(), name.c_str(), name.size() + 1) == 0,
              "effSetProgramName changed the host's text");
        model_.names[model_.program] = std::string(name.c_str()).substr(0, 31);
    }

    // Samples of one channel: silence, a tone, noise, raw bits or a single impulse, at a level
    // the fuzzer picks, with a hostile sample here and there.
    void fillChannel(float* samples, std::int32_t frames) {
        static const float levels[] = {0.0f, 1e-42f, 1e-30f, 1e-6f, 0.01f, 0.5f,
                                       1.0f, 1.5f,   100.0f, 1e6f,  1e15f, 1e30f};
        const float level = data_.PickValueInArray(levels);
        const int shape = data_.ConsumeIntegralInRange(0, 4);
        envtest::Noise noise(data_.ConsumeIntegral<std::uint32_t>());
        const float step = data_.ConsumeFloatingPointInRange<float>(0.0f, 3.14159f);
        for (std::int32_t i = 0; i < frames; ++i) {
            switch (shape) {
                case 0: samples[i] = 0.0f; break;
                case 1: samples[i] = level * std::sin(step * static_cast<float>(i)); break;
                case 2: samples[i] = level * noise.next(); break;
                case 3:
                    samples[i] = data_.remaining_bytes() >= 4 ? consumeFloat(data_) : 0.0f;
                    break;
                default: samples[i] = i == 0 ? level : 0.0f; break;
            }
        }
        const int hostile = data_.ConsumeIntegralInRange(0, 3);
        for (int n = 0; n < hostile && frames > 0; ++n) {
            // The block's edges are where a filter's carried state is most easily spoilt.
            std::int32_t at = data_.ConsumeIntegralInRange<std::int32_t>(0, frames - 1);
            switch (data_.ConsumeIntegralInRange(0, 2)) {
                case 0: at = 0; break;
                case 1: at = frames - 1; break;
                default: break;
            }
            samples[at] = consumeFloat(data_);
        }
    }

    // What a channel's input held before the block: only finite samples, only samples within
    // kAudioBound (non-numbers and infinities are the engine's to clear, finite excess is not).
    struct InputFacts {
        bool finite = true;
        bool bounded = true;
    };

    static InputFacts inputFacts(const float* samples, std::int32_t frames) {
        InputFacts facts;
        for (std::int32_t i = 0; i < frames; ++i) {
            const float x = samples[i];
            facts.finite = facts.finite && std::isfinite(x);
            facts.bounded = facts.bounded && !(std::isfinite(x) && std::fabs(x) > kAudioBound);
        }
        return facts;
    }

    // One audio call, under the control settings of the host's audio thread: hosts run it with
    // flush-to-zero and denormals-are-zero, or without.
    void callAudio(bool replacing, bool hostFtz, float** inputs, float** outputs,
                   std::int32_t frames) {
        const FpControl hostControl = envtest::readFpControl();
        FpControl audioControl = hostControl;
        if (hostFtz) {
            audioControl.mxcsr |= envtest::kMxcsrFlushToZero | envtest::kMxcsrDenormalsAreZero;
        }
        envtest::writeFpControl(audioControl);
        call([&] {
            if (replacing) {
                instance_->processReplacing(inputs, outputs, frames);
            } else {
                instance_->process(inputs, outputs, frames);
            }
        });
        envtest::writeFpControl(hostControl);
    }

    // After the block, for one channel: the buffers' guards, and a finite output wherever the
    // channel's state can be trusted.
    void checkChannel(int ch, const float* output, std::int32_t frames, InputFacts before,
                      bool sound) {
        // A channel's state can be trusted after this block if the settings are sound and the
        // input stayed within bounds; a non-finite sample must be gone by the block's end.
        const bool trusted = sound && before.bounded && !model_.tainted[ch];
        if (trusted && before.finite) {
            for (std::int32_t i = 0; i < frames; ++i) {
                check(std::isfinite(output[i]),
                      "finite input at sound settings gave a non-finite output");
            }
        }
        if (!(sound && before.bounded)) {
            model_.tainted[ch] = true;
        }
    }

    void processBlock() {
        static const std::int32_t usual[] = {0, 1, 2, 3, 16, 63, 64, 128, 256, 512, 1024, 4096};
        const std::int32_t frames = data_.ConsumeBool()
                                        ? data_.PickValueInArray(usual)
                                        : data_.ConsumeIntegralInRange<std::int32_t>(0, kMaxFrames);
        const bool replacing = data_.ConsumeBool();
        const bool inPlace = data_.ConsumeBool();
        const bool hostFtz = data_.ConsumeBool();

        GuardedBuffer<float> in[2] = {GuardedBuffer<float>(frames), GuardedBuffer<float>(frames)};
        GuardedBuffer<float> out[2] = {GuardedBuffer<float>(frames), GuardedBuffer<float>(frames)};
        const float prefill = replacing ? std::numeric_limits<float>::quiet_NaN()
                                        : data_.PickValueInArray({0.0f, 0.25f, -1.0f});
        for (int ch = 0; ch < 2; ++ch) {
            fillChannel(in[ch].data(), frames);
            for (std::int32_t i = 0; i < frames; ++i) {
                out[ch][i] = inPlace ? in[ch][i] : prefill;
            }
        }
        float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {inPlace ? in[0].data() : out[0].data(),
                             inPlace ? in[1].data() : out[1].data()};
        const InputFacts before[2] = {inputFacts(in[0].data(), frames),
                                      inputFacts(in[1].data(), frames)};
        const bool sound = model_.soundSettings();

        callAudio(replacing, hostFtz, inputs, outputs, frames);

        for (int ch = 0; ch < 2; ++ch) {
            check(in[ch].guardsIntact() && out[ch].guardsIntact(),
                  "processing touched memory outside the host's buffers");
            checkChannel(ch, outputs[ch], frames, before[ch], sound);
        }
    }

    FuzzedDataProvider& data_;
    envhost::Host host_;
    std::unique_ptr<envhost::PluginInstance> instance_;
    Model model_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    static std::unique_ptr<envhost::PluginLibrary> loaded =
        envhost::PluginLibrary::open(ENVFILTER_PLUGIN_PATH, &error);
    if (!loaded) {
        fail(error.c_str());
    }
    library = loaded.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // The host's own control settings for this run: x87 precision as the host left it.
    const FpControl original = envtest::readFpControl();
    envtest::writeFpControl(envtest::withX87Precision(
        original,
        data.PickValueInArray({envtest::kX87Single, envtest::kX87Double, envtest::kX87Extended})));
    Session(data).run();
    envtest::writeFpControl(original);
    return 0;
}
