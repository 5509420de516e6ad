// One effect instance, driven only through its record, as a host drives it.
#include "host/plugin_instance.h"

#include "host/creating_host.h"

namespace envhost {

// Runs a library's entry with the shared host callback, checks the record it returns and wraps it
// in an object that closes the effect when destroyed. Later calls go through the record's function
// pointers, the text getters and close() by way of dispatch(). No other call may follow close(),
// which drops the record they use.
std::unique_ptr<PluginInstance> PluginInstance::create(const PluginLibrary& library, Host& host,
                                                       std::string* error) {
    AEffect* effect = nullptr;
    {
        // Ends with this block, so the host stands in on this thread just while the entry runs,
        // and any previous creating host is then restored.
        CreatingHostScope scope(&host);
        effect = library.entry()(&Host::callback);
    }
    if (effect == nullptr) {
        if (error != nullptr) {
            *error = library.path() + ": the entry gave no effect";
        }
        return nullptr;
    }
    if (effect->magic != kEffectMagic) {
        if (error != nullptr) {
            *error = library.path() + ": the entry's record has the wrong magic";
        }
        return nullptr;
    }
    // The callback now finds the host from any thread. The pointer is raw, so the host must
    // outlive the instance, including the destructor's effClose.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(&host);
    return std::unique_ptr<PluginInstance>(new PluginInstance(effect));
}

PluginInstance::~PluginInstance() {
    if (effect_ != nullptr) {
        close();
    }
}

VstIntPtr PluginInstance::dispatch(std::int32_t opcode, std::int32_t index, VstIntPtr value,
                                   void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void PluginInstance::process(float** inputs, float** outputs, std::int32_t sampleFrames) {
    effect_->process(effect_, inputs, outputs, sampleFrames);
}

void PluginInstance::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) {
    effect_->processReplacing(effect_, inputs, outputs, sampleFrames);
}

void PluginInstance::setParameter(std::int32_t index, float value) {
    effect_->setParameter(effect_, index, value);
}

float PluginInstance::getParameter(std::int32_t index) {
    return effect_->getParameter(effect_, index);
}

std::string PluginInstance::text(std::int32_t opcode, std::int32_t index) {
    // Zero-filled, so an effect that writes nothing gives an empty string.
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer, 0.0f);
    buffer[sizeof(buffer) - 1] = 0;
    return buffer;
}

std::string PluginInstance::parameterName(std::int32_t index) {
    return text(effGetParamName, index);
}
std::string PluginInstance::parameterLabel(std::int32_t index) {
    return text(effGetParamLabel, index);
}
std::string PluginInstance::parameterDisplay(std::int32_t index) {
    return text(effGetParamDisplay, index);
}
std::string PluginInstance::programName() { return text(effGetProgramName, 0); }

VstIntPtr PluginInstance::close() {
    VstIntPtr answer = dispatch(effClose);
    // Cleared once the effect has answered, so the destructor does not send effClose again.
    effect_ = nullptr;
    return answer;
}

}  // namespace envhost
