// One plug-in instance, loaded and set up the way a DAW sets up an effect before it plays.
#include "cli/session/effect_session.h"

#include "effect/parameter_facts.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "cli/base/errors.h"
#include "cli/session/set_reader.h"

namespace envcli {

// A failed open gives a null library and its reason in `error`, which becomes a CliError here, so
// callers receive a usable library or an exception and need no null check.
std::shared_ptr<envhost::PluginLibrary> loadPlugin(const std::string& path) {
    std::string error;
    std::unique_ptr<envhost::PluginLibrary> library = envhost::PluginLibrary::open(path, &error);
    if (!library) {
        throw CliError("cannot load the plug-in: " + error);
    }
    // Ownership moves from the single owner to a shared one, since each session keeps its own
    // reference.
    return std::shared_ptr<envhost::PluginLibrary>(std::move(library));
}

// The library is held before the instance is created from it. Members are destroyed in reverse
// order of declaration, so the instance goes before the host and the library it was made with.
EffectSession::EffectSession(std::shared_ptr<envhost::PluginLibrary> library, bool forRendering)
    : library_(std::move(library)) {
    std::string error;
    instance_ = envhost::PluginInstance::create(*library_, host_, &error);
    if (!instance_) {
        throw CliError("cannot create an effect instance: " + error);
    }
    const AEffect& effect = record();
    // These checks come before effOpen, so an effect that cannot render is refused without being
    // opened.
    if (forRendering && (effect.numInputs != 2 || effect.numOutputs != 2)) {
        const auto count = [](std::int32_t n, const char* what) {
            return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
        };
        throw CliError(library_->path() + ": the effect has " + count(effect.numInputs, "input") +
                       " and " + count(effect.numOutputs, "output") +
                       "; this tool renders through stereo effects only (info shows any)");
    }
    // Both are tested because the flag is only the effect's claim: the pointer could still be
    // null, and calling it would crash.
    if (forRendering &&
        ((effect.flags & effFlagsCanReplacing) == 0 || effect.processReplacing == nullptr)) {
        throw CliError(library_->path() + ": the effect cannot process in replacing mode");
    }
    instance_->dispatch(effOpen);
}

// An effect still switched on is switched off before it is closed; `running_` records whether
// start() was called without a later stop().
EffectSession::~EffectSession() {
    if (running_) {
        stop();
    }
    instance_->close();
}

void EffectSession::setSampleRate(float rate) {
    instance_->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void EffectSession::setBlockSize(std::int32_t frames) {
    instance_->dispatch(effSetBlockSize, 0, frames);
}

// With 4 programs, 0 to 3 pass, and -1 or 4 is a usage error that never reaches the effect.
void EffectSession::setProgram(std::int32_t program) {
    if (program < 0 || program >= numPrograms()) {
        throw usageError("program " + std::to_string(program) + " does not exist: the effect has " +
                         std::to_string(numPrograms()) + " (0 to " +
                         std::to_string(numPrograms() - 1) + ")");
    }
    instance_->dispatch(effSetProgram, 0, program);
}

std::int32_t EffectSession::program() {
    return static_cast<std::int32_t>(instance_->dispatch(effGetProgram));
}

std::string EffectSession::programName() { return instance_->programName(); }

void EffectSession::setProgramName(const std::string& name) {
    // The effect copies at most what its names hold; hand it a buffer of that size at least.
    std::vector<char> text(name.begin(), name.end());
    // The extra byte guarantees a terminating zero: a 4-character name is padded to 32 bytes, a
    // 40-character one takes 41.
    text.resize(std::max<std::size_t>(text.size() + 1, 32), '\0');
    instance_->dispatch(effSetProgramName, 0, 0, text.data());
}

std::vector<float> EffectSession::parameters() {
    std::vector<float> values(static_cast<std::size_t>(numParams()));
    for (std::int32_t i = 0; i < numParams(); ++i) {
        values[static_cast<std::size_t>(i)] = instance_->getParameter(i);
    }
    return values;
}

// Values go by position from parameter 0. A shorter list leaves the remaining parameters as they
// were; a longer one is not cut here, so callers must not pass more than numParams() values.
void EffectSession::setParameters(const std::vector<float>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        instance_->setParameter(static_cast<std::int32_t>(i), values[i]);
    }
}

void EffectSession::start() {
    instance_->dispatch(effMainsChanged, 0, 1);
    running_ = true;
}

void EffectSession::stop() {
    instance_->dispatch(effMainsChanged, 0, 0);
    running_ = false;
}

std::int32_t EffectSession::findParameter(const std::string& name) {
    const std::string wanted = normalizedName(name);
    // A name that normalizes to nothing is rejected first, or it would match a parameter whose own
    // name is blank.
    if (wanted.empty()) {
        return -1;
    }
    // If two parameters normalize to the same name, the lower index wins.
    for (std::int32_t i = 0; i < numParams(); ++i) {
        if (normalizedName(instance_->parameterName(i)) == wanted) {
            return i;
        }
    }
    return -1;
}

const ParameterFacts* EffectSession::ownFacts(std::int32_t index) {
    // The id and the index range are tested before the name is requested, so the effect is never
    // asked about an index it lacks.
    const bool ours = fourCharText(record().uniqueID) == "ZBNQ";
    return ours && index >= 0 && index < numParams()
               ? ownFactsFor(index, instance_->parameterName(index))
               : nullptr;
}

}  // namespace envcli
