// The host side of the plug-in interface: a callback that records every request and answers.
#include "host/host.h"

#include "host/creating_host.h"

namespace envhost {

// Each request enters through the static callback, which picks a Host from the record's resvd1 or,
// failing that, from this thread's creatingHost(), and hands it to answer(). That logs the request
// and works out the reply, where an answerer, once set, overrides the fixed answers. One mutex
// guards the log, the fixed answers and the answerer.
Host::Host() { answers_.emplace_back(audioMasterVersion, kDefaultVersion); }

void Host::setAnswer(std::int32_t opcode, VstIntPtr answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : answers_) {
        if (entry.first == opcode) {
            entry.second = answer;
            return;
        }
    }
    answers_.emplace_back(opcode, answer);
}

void Host::setAnswerer(std::function<VstIntPtr(const HostRequest&)> answerer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerer_ = std::move(answerer);
}

std::vector<HostRequest> Host::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void Host::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

VstIntPtr Host::answer(const HostRequest& request) {
    // Copied under the lock but called after its release, so an answerer may itself call
    // setAnswer() or requests() on this host without deadlocking.
    std::function<VstIntPtr(const HostRequest&)> answerer;
    VstIntPtr fixed = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        answerer = answerer_;
        for (const auto& entry : answers_) {
            if (entry.first == request.opcode) {
                fixed = entry.second;
            }
        }
    }
    return answerer ? answerer(request) : fixed;
}

VstIntPtr VSTCALL Host::callback(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                 VstIntPtr value, void* ptr, float opt) {
    Host* host = nullptr;
    // create() fills resvd1 after the entry returns, so a record that still holds 0 there falls
    // back to the creating host.
    if (effect != nullptr && effect->resvd1 != 0) {
        host = reinterpret_cast<Host*>(effect->resvd1);
    } else {
        host = creatingHost();
    }
    if (host == nullptr) {
        return 0;
    }
    return host->answer(HostRequest{effect, opcode, index, value, ptr, opt});
}

}  // namespace envhost
