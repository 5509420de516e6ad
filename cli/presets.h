// Program (.fxp) and bank (.fxb) files: the parameter forms that VST hosts write, every number
// big-endian.
//
//   program: 'CcnK', int32 byte count of the rest, 'FxCk', int32 format version, int32 unique id,
//            int32 plug-in version, int32 parameter count, 28-byte name, one float per parameter
//   bank:    'CcnK', byte count, 'FxBk', format version, unique id, plug-in version, int32 program
//            count, 128 reserved bytes (version 2: int32 current program, then 124), programs
//
// Readers are lenient with the byte count, which hosts fill in differently, and strict with the
// magic, the identity, the counts and the file's length. The opaque chunk forms ('FPCh',
// 'FBCh') are refused: they hold data that only a plug-in with chunks can read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace envcli {

// Whose presets a file must hold.
struct PresetIdentity {
    std::int32_t uniqueId;
    std::int32_t pluginVersion;
    std::int32_t numParams;
    std::int32_t numPrograms;
};

struct ProgramPreset {
    std::string name;  // at most 27 characters survive a file
    std::vector<float> parameters;
};

struct BankPreset {
    std::vector<ProgramPreset> programs;
    std::optional<std::int32_t> currentProgram;  // version-2 banks record one
};

constexpr std::size_t kPresetNameBytes = 28;

std::vector<std::uint8_t> encodeProgram(const PresetIdentity& identity,
                                        const ProgramPreset& program);
std::vector<std::uint8_t> encodeBank(const PresetIdentity& identity,
                                     const std::vector<ProgramPreset>& programs);

// `source` names the file in the error messages. Throw CliError.
ProgramPreset decodeProgram(const std::vector<std::uint8_t>& bytes,
                            const PresetIdentity& identity, const std::string& source);
BankPreset decodeBank(const std::vector<std::uint8_t>& bytes, const PresetIdentity& identity,
                      const std::string& source);

// Whole small files, read and written (atomically) for the presets. Throw CliError.
std::vector<std::uint8_t> readPresetFile(const std::string& path);
void writePresetFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace envcli
