// A small stereo effect whose output shows how it was driven: which input went where, where each
// block began, the sample rate it was told, and its parameters. envfilter's tests load it with
// --plugin, as they would any other plug-in. Its "Fail after" parameter makes it abort the
// process mid-render, as a crashing plug-in does. ENVFILTER_PROBE_INPUTS=1 makes it a mono-input
// effect, as some peer plug-ins are.
#include <cstdlib>
#include <cstring>

#include "frame/audioeffect.h"

namespace {

class ProbeEffect : public AudioEffect {
public:
    // Parameters: 0 "Gain", 1 "Raise time" (only a name to look up), 2 "Fail after".
    static constexpr std::int32_t kGain = 0;
    static constexpr std::int32_t kFailAfter = 2;

    explicit ProbeEffect(audioMasterCallback audioMaster) : AudioEffect(audioMaster, 2, 3) {
        const char* inputs = std::getenv("ENVFILTER_PROBE_INPUTS");
        setNumInputs(inputs != nullptr ? std::atoi(inputs) : 2);
        setNumOutputs(2);
        canMono(true);
        canProcessReplacing(true);
        setUniqueID(0x50726245);  // 'PrbE'
        std::strcpy(names_[0], "First");
        std::strcpy(names_[1], "Second");
    }

    void setParameter(std::int32_t index, float value) override {
        if (index >= 0 && index < 3) {
            values_[curProgram][index] = value;
        }
    }
    float getParameter(std::int32_t index) override {
        return index >= 0 && index < 3 ? static_cast<float>(values_[curProgram][index]) : 0.0f;
    }
    void getParameterName(std::int32_t index, char* text) override {
        static const char* const kNames[] = {"Gain", "Raise time", "Fail after"};
        if (index >= 0 && index < 3) {
            std::strcpy(text, kNames[index]);
        }
    }
    void setProgram(std::int32_t program) override { curProgram = program; }
    void setProgramName(char* name) override {
        std::strncpy(names_[curProgram], name, 31);
        names_[curProgram][31] = 0;
    }
    void getProgramName(char* name) override { std::strcpy(name, names_[curProgram]); }

    void process(float** inputs, float** outputs, std::int32_t frames) override {
        processReplacing(inputs, outputs, frames);
    }

    // left  = 2 * gain * left in, plus the sample rate / 1e6 on the very first frame
    // right = right in - left in / 2, plus 0.25 on the first frame of every block
    void processReplacing(float** inputs, float** outputs, std::int32_t frames) override {
        const float gain = 2.0f * values_[curProgram][kGain];
        for (std::int32_t i = 0; i < frames; ++i) {
            const float left = inputs[0][i];
            const float right = inputs[1][i];
            outputs[0][i] = gain * left + (framesDone_ == 0 ? sampleRate * 1e-6f : 0.0f);
            outputs[1][i] = right - 0.5f * left + (i == 0 ? 0.25f : 0.0f);
            ++framesDone_;
        }
        const float failAfter = values_[curProgram][kFailAfter];
        if (failAfter > 0.0f && static_cast<float>(framesDone_) >= failAfter * 1e6f) {
            std::abort();
        }
    }

private:
    float values_[2][3] = {{0.5f, 0.0f, 0.0f}, {0.25f, 0.0f, 0.0f}};
    char names_[2][32];
    long framesDone_ = 0;
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new ProbeEffect(audioMaster);
}
