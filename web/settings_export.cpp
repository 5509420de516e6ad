// The tool's --set reader (cli/session/set_reader.h) as calls of the web module, for the JS host's
// settings.mjs: web/render.mjs's --set and the page's typed values are read as envfilter reads
// them, refused in its words. No plug-in code: the JS host gives the instance's parameter names,
// and a parameter bearing our plug-in's name at its index has its facts (its units), as
// envfilter's own-facts rule gives them.
//
// The calls share one list of parameters and one result, kept here between them. Main thread (or
// whichever one thread the caller uses); never the audio thread: they allocate.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "cli/session/set_reader.h"

namespace {

struct Reading {
    std::vector<envcli::SetParameter> parameters;
    envcli::ParameterAssignment result{-1, 0.0f};
    std::string error;
};

Reading& reading() {
    static Reading state;
    return state;
}

}  // namespace

extern "C" {

// Empties the list of parameters.
EMSCRIPTEN_KEEPALIVE void set_clear() { reading().parameters.clear(); }

// Appends the next parameter by its name (UTF-8, 0-ended). Gives 1, or 0 when no memory.
EMSCRIPTEN_KEEPALIVE std::int32_t set_add_parameter(const char* name) {
    try {
        std::vector<envcli::SetParameter>& parameters = reading().parameters;
        const auto index = static_cast<std::int32_t>(parameters.size());
        parameters.push_back(envcli::SetParameter{name, envcli::ownFactsFor(index, name)});
        return 1;
    } catch (const std::exception& e) {
        reading().error = e.what();
        return 0;
    }
}

// Reads `text` (NAME=VALUE) as --set does. Gives 1 with set_index() and set_value(), or 0 with
// set_error() telling why in the tool's words.
EMSCRIPTEN_KEEPALIVE std::int32_t set_read_assignment(const char* text,
                                                      std::int32_t allowOutOfRange) {
    Reading& r = reading();
    try {
        r.result = envcli::readAssignment(r.parameters, text, allowOutOfRange != 0);
        return 1;
    } catch (const std::exception& e) {
        r.error = e.what();
        return 0;
    }
}

// Reads `valueText` as a --set value for parameter `index`, written `name`; with bareInUnits a
// bare number is in the parameter's unit. A refusal has no "--set ...: " before it. Gives 1 with
// set_value(), or 0 with set_error().
EMSCRIPTEN_KEEPALIVE std::int32_t set_read_value(std::int32_t index, const char* name,
                                                 const char* valueText,
                                                 std::int32_t allowOutOfRange,
                                                 std::int32_t bareInUnits) {
    Reading& r = reading();
    try {
        if (index < 0 || static_cast<std::size_t>(index) >= r.parameters.size()) {
            r.error = "no parameter " + std::to_string(index);
            return 0;
        }
        r.result = envcli::ParameterAssignment{
            index, envcli::readValue(r.parameters[static_cast<std::size_t>(index)], name, valueText,
                                     "", allowOutOfRange != 0, bareInUnits != 0)};
        return 1;
    } catch (const std::exception& e) {
        r.error = e.what();
        return 0;
    }
}

EMSCRIPTEN_KEEPALIVE std::int32_t set_index() { return reading().result.index; }
EMSCRIPTEN_KEEPALIVE float set_value() { return reading().result.value; }

// Why the last read failed (UTF-8, 0-ended).
EMSCRIPTEN_KEEPALIVE const char* set_error() { return reading().error.c_str(); }

}  // extern "C"
