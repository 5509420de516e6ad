// The host side of the plug-in interface, as our tests and the command-line tool use it: a host
// callback that records every request and answers as configured.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "frame/aeffect.h"

namespace envhost {

// One request an effect sent through the host callback.
struct HostRequest {
    AEffect* effect;
    std::int32_t opcode;
    std::int32_t index;
    VstIntPtr value;
    void* ptr;
    float opt;
};

// A host's callback and what it answers. Instances created with it find it through the record's
// first reserved word, which the interface leaves to the host; while `main` runs (the version
// request carries no record) the host that is creating the instance answers.
class Host {
public:
    static constexpr VstIntPtr kDefaultVersion = 2400;

    Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Answers: a fixed answer per request code (the version request answers kDefaultVersion and
    // every other code 0 unless set), or a function that decides for every request.
    void setAnswer(std::int32_t opcode, VstIntPtr answer);
    void setAnswerer(std::function<VstIntPtr(const HostRequest&)> answerer);

    std::vector<HostRequest> requests() const;
    void clearRequests();

    // The function handed to `main`.
    static VstIntPtr VSTCALL callback(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                      VstIntPtr value, void* ptr, float opt);

private:
    friend class PluginInstance;
    VstIntPtr answer(const HostRequest& request);

    mutable std::mutex mutex_;
    std::vector<HostRequest> requests_;
    std::vector<std::pair<std::int32_t, VstIntPtr>> answers_;
    std::function<VstIntPtr(const HostRequest&)> answerer_;
};

}  // namespace envhost
