// Writes what the JS host knows of the plug-in record, at build time, from frame/aeffect.h as this
// build lays it out (WebAssembly's 32-bit one): the offsets of the fields the host reads, the
// magic number and flag it checks, and the request codes it sends and answers.
//
//   envfilter_record_layout_writer OUT [COPY]
//
// With COPY (web/host/record_layout.mjs, which the host imports from the source tree), fails
// unless COPY holds what OUT does, and prints what it should hold.
#include <cstddef>
#include <cstdio>
#include <string>

#include "frame/aeffect.h"

namespace {

struct Named {
    const char* name;
    long value;
};

#define ENVFILTER_FIELD(field) \
    Named { #field, static_cast < long>(offsetof(AEffect, field)) }

const Named kFields[] = {
    ENVFILTER_FIELD(magic),        ENVFILTER_FIELD(dispatcher),  ENVFILTER_FIELD(setParameter),
    ENVFILTER_FIELD(getParameter), ENVFILTER_FIELD(numPrograms), ENVFILTER_FIELD(numParams),
    ENVFILTER_FIELD(numInputs),    ENVFILTER_FIELD(numOutputs),  ENVFILTER_FIELD(flags),
    ENVFILTER_FIELD(uniqueID),     ENVFILTER_FIELD(version),     ENVFILTER_FIELD(processReplacing),
};

const Named kOpcodes[] = {
    {"open", effOpen},
    {"close", effClose},
    {"setProgram", effSetProgram},
    {"getProgram", effGetProgram},
    {"setProgramName", effSetProgramName},
    {"getProgramName", effGetProgramName},
    {"getParamLabel", effGetParamLabel},
    {"getParamDisplay", effGetParamDisplay},
    {"getParamName", effGetParamName},
    {"setSampleRate", effSetSampleRate},
    {"setBlockSize", effSetBlockSize},
    {"mainsChanged", effMainsChanged},
};

const Named kHostOpcodes[] = {
    {"automate", audioMasterAutomate},
    {"version", audioMasterVersion},
    {"currentId", audioMasterCurrentId},
    {"idle", audioMasterIdle},
};

bool writeFile(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror(path);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The file's bytes, or empty where it cannot be read.
std::string readFile(const char* path) {
    std::string text;
    if (std::FILE* file = std::fopen(path, "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(file);
    }
    return text;
}

template <std::size_t N>
std::string object(const Named (&entries)[N]) {
    std::string text = "{\n";
    for (const Named& entry : entries) {
        text += "  " + std::string(entry.name) + ": " + std::to_string(entry.value) + ",\n";
    }
    return text + "}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: envfilter_record_layout_writer OUT [COPY]\n");
        return 2;
    }
    const std::string text =
        "// Written from frame/aeffect.h by web/record_layout_writer.cpp, which the web build "
        "runs,\n"
        "// failing where this copy differs: do not edit.\n"
        "// The record's fields the JS host reads, at their offsets in the module's layout (" +
        std::to_string(sizeof(AEffect)) +
        " bytes).\n"
        "export const kRecord = Object.freeze(" +
        object(kFields) +
        ");\n"
        "export const kEffectMagic = " +
        std::to_string(kEffectMagic) +
        ";\n"
        "export const kFlagCanReplacing = " +
        std::to_string(effFlagsCanReplacing) +
        ";\n"
        "// Requests through the dispatcher, and from the effect through the host callback.\n"
        "export const Opcode = Object.freeze(" +
        object(kOpcodes) +
        ");\n"
        "export const HostOpcode = Object.freeze(" +
        object(kHostOpcodes) + ");\n";
    if (!writeFile(argv[1], text)) {
        return 1;
    }
    if (argc == 3 && readFile(argv[2]) != text) {
        std::fprintf(stderr, "%s is not what frame/aeffect.h gives, which is:\n%s", argv[2],
                     text.c_str());
        return 1;
    }
    return 0;
}
