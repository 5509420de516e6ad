// The tool's preset reader and writer (cli/session/presets.h) as calls of the web module, for a
// page that loads and saves .fxp and .fxb files. No plug-in code: the JS host applies what a file
// holds through the record, as envfilter does.
//
// The calls share one list of programs, kept here between them: a decode fills it, an encode
// writes what preset_add_program put in it. Main thread (or whichever one thread the page uses);
// never the audio thread: they allocate. Pointers they give stay valid until the next call that
// changes the list.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "cli/session/presets.h"

namespace {

struct Staging {
    std::vector<envcli::ProgramPreset> programs;
    std::int32_t currentProgram = -1;  // what a version-2 bank recorded, -1 for none
    std::string error;
    std::vector<std::uint8_t> bytes;
};

Staging& staging() {
    static Staging state;
    return state;
}

envcli::PresetIdentity identityOf(std::int32_t uniqueId, std::int32_t version,
                                  std::int32_t numParams, std::int32_t numPrograms) {
    return envcli::PresetIdentity{uniqueId, version, numParams, numPrograms};
}

}  // namespace

extern "C" {

// Clears the list.
EMSCRIPTEN_KEEPALIVE void preset_clear() {
    Staging& s = staging();
    s.programs.clear();
    s.currentProgram = -1;
    s.error.clear();
    s.bytes.clear();
}

// Reads `size` bytes as a program file (isBank 0) or a bank file (isBank 1) of the plug-in whose
// record gives the four numbers; `source` (UTF-8, 0-ended) names the file in a refusal. Gives 1
// with the list holding the file's programs, or 0 with preset_error() telling why.
EMSCRIPTEN_KEEPALIVE std::int32_t preset_decode(const std::uint8_t* bytes, std::uint32_t size,
                                                std::int32_t isBank, std::int32_t uniqueId,
                                                std::int32_t version, std::int32_t numParams,
                                                std::int32_t numPrograms, const char* source) {
    preset_clear();
    Staging& s = staging();
    try {
        const std::vector<std::uint8_t> file(bytes, bytes + size);
        const envcli::PresetIdentity identity =
            identityOf(uniqueId, version, numParams, numPrograms);
        if (isBank != 0) {
            envcli::BankPreset bank = envcli::decodeBank(file, identity, source);
            s.programs = std::move(bank.programs);
            s.currentProgram = bank.currentProgram.value_or(-1);
        } else {
            s.programs.push_back(envcli::decodeProgram(file, identity, source));
        }
        return 1;
    } catch (const std::exception& e) {
        s.programs.clear();
        s.error = e.what();
        return 0;
    }
}

// Why the last decode or encode failed (UTF-8, 0-ended).
EMSCRIPTEN_KEEPALIVE const char* preset_error() { return staging().error.c_str(); }

EMSCRIPTEN_KEEPALIVE std::int32_t preset_program_count() {
    return static_cast<std::int32_t>(staging().programs.size());
}

EMSCRIPTEN_KEEPALIVE std::int32_t preset_current_program() { return staging().currentProgram; }

// Program `p`'s name (UTF-8, 0-ended) and values; null for a program the list lacks.
EMSCRIPTEN_KEEPALIVE const char* preset_program_name(std::int32_t p) {
    const Staging& s = staging();
    return p >= 0 && static_cast<std::size_t>(p) < s.programs.size()
               ? s.programs[static_cast<std::size_t>(p)].name.c_str()
               : nullptr;
}

EMSCRIPTEN_KEEPALIVE const float* preset_program_values(std::int32_t p) {
    const Staging& s = staging();
    return p >= 0 && static_cast<std::size_t>(p) < s.programs.size()
               ? s.programs[static_cast<std::size_t>(p)].parameters.data()
               : nullptr;
}

// Appends a program: `name` (UTF-8, 0-ended) and `count` values. Gives 1, or 0 when no memory.
EMSCRIPTEN_KEEPALIVE std::int32_t preset_add_program(const char* name, const float* values,
                                                     std::int32_t count) {
    try {
        staging().programs.push_back(envcli::ProgramPreset{
            name, std::vector<float>(values, values + (count > 0 ? count : 0))});
        return 1;
    } catch (const std::exception& e) {
        staging().error = e.what();
        return 0;
    }
}

// Writes the list's first program as a program file (isBank 0) or the whole list as a bank
// (isBank 1). Gives the file's length, its bytes at preset_bytes(); or -1 (preset_error()).
EMSCRIPTEN_KEEPALIVE std::int32_t preset_encode(std::int32_t isBank, std::int32_t uniqueId,
                                                std::int32_t version, std::int32_t numParams,
                                                std::int32_t numPrograms) {
    Staging& s = staging();
    try {
        const envcli::PresetIdentity identity =
            identityOf(uniqueId, version, numParams, numPrograms);
        if (isBank != 0) {
            s.bytes = envcli::encodeBank(identity, s.programs);
        } else if (!s.programs.empty()) {
            s.bytes = envcli::encodeProgram(identity, s.programs.front());
        } else {
            s.error = "no program to write";
            return -1;
        }
        return static_cast<std::int32_t>(s.bytes.size());
    } catch (const std::exception& e) {
        s.error = e.what();
        return -1;
    }
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* preset_bytes() { return staging().bytes.data(); }

}  // extern "C"
