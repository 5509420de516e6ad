// One effect instance, driven only through its record, as a host drives it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frame/aeffect.h"
#include "host/host.h"
#include "host/plugin_library.h"

namespace envhost {

class PluginInstance {
public:
    // Calls the library's entry with the host's callback. Null when the entry gives null or the
    // record's magic is wrong (with a reason in `error`). The library and the host must outlive
    // the instance.
    static std::unique_ptr<PluginInstance> create(const PluginLibrary& library, Host& host,
                                                  std::string* error = nullptr);

    // Closes the instance if close() has not.
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    AEffect* record() const { return effect_; }

    // The record's five functions.
    VstIntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    void process(float** inputs, float** outputs, std::int32_t sampleFrames);
    void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames);
    void setParameter(std::int32_t index, float value);
    float getParameter(std::int32_t index);

    // Texts through the dispatcher, read from a zeroed buffer larger than any host's.
    std::string parameterName(std::int32_t index);
    std::string parameterLabel(std::int32_t index);
    std::string parameterDisplay(std::int32_t index);
    std::string programName();

    // effClose: gives the dispatcher's answer; the record is gone afterwards.
    VstIntPtr close();

private:
    explicit PluginInstance(AEffect* effect) : effect_(effect) {}
    std::string text(std::int32_t opcode, std::int32_t index);

    AEffect* effect_;
};

}  // namespace envhost
