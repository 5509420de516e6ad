// One plug-in instance, loaded by path through our host library and set up the way a DAW sets up
// an effect before it plays: open, sample rate, block size, program and parameters, then on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/base/shown_text.h"
#include "host/host.h"
#include "host/plugin_instance.h"
#include "host/plugin_library.h"

struct ParameterFacts;

namespace envcli {

// The loaded library, shared by every instance a run makes (a batch makes one per file).
std::shared_ptr<envhost::PluginLibrary> loadPlugin(const std::string& path);

class EffectSession {
public:
    // Makes an instance through the library's entry and opens it. One that is to render must be
    // a stereo effect that processes in replacing mode; one only to be shown (`forRendering`
    // false) may be any. Throws CliError.
    explicit EffectSession(std::shared_ptr<envhost::PluginLibrary> library,
                           bool forRendering = true);
    ~EffectSession();
    EffectSession(const EffectSession&) = delete;
    EffectSession& operator=(const EffectSession&) = delete;

    envhost::PluginInstance& instance() { return *instance_; }
    const AEffect& record() const { return *instance_->record(); }
    const std::string& pluginPath() const { return library_->path(); }

    std::int32_t numPrograms() const { return record().numPrograms; }
    std::int32_t numParams() const { return record().numParams; }

    void setSampleRate(float rate);
    void setBlockSize(std::int32_t frames);
    void setProgram(std::int32_t program);  // range-checked; throws CliError
    std::int32_t program();

    std::string programName();
    void setProgramName(const std::string& name);
    std::vector<float> parameters();
    void setParameters(const std::vector<float>& values);

    // Turns processing on and off (effMainsChanged), as hosts do around playback.
    void start();
    void stop();

    // The parameter whose reported name matches `name` (case-insensitive, with spaces, '-' and
    // '_' alike), or -1.
    std::int32_t findParameter(const std::string& name);

    // The facts of parameter `index` (its unit and range, its LV2 port) when the plug-in is
    // EnvelopeFilter itself (its unique id, and the parameter's name at its index); null for any
    // other plug-in, which tells a host no range in units.
    const ParameterFacts* ownFacts(std::int32_t index);

private:
    std::shared_ptr<envhost::PluginLibrary> library_;
    envhost::Host host_;
    std::unique_ptr<envhost::PluginInstance> instance_;
    bool running_ = false;
};

}  // namespace envcli
