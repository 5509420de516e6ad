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
//
// Every byte of a file is hostile: the readers check each record's length against the file
// before they read its fields, every read is bounds-checked besides, and every refusal is one
// line that names the file.
//
// The name field: 28 bytes, the name followed by 0 bytes; a name of 28 characters fills it with
// no 0 after it (the field's length ends it), so every name the field can hold survives a round
// trip. Readers take at most the 28 bytes, up to the first 0, and read a control character or a
// byte that is not UTF-8 as '?' (shownText), so that no file's name can steer a terminal that
// shows it or spoil the JSON or the picture it goes into.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace envcli {

class AtomicOutput;

// Whose presets a file must hold.
struct PresetIdentity {
    std::int32_t uniqueId;
    std::int32_t pluginVersion;
    std::int32_t numParams;
    std::int32_t numPrograms;
};

struct ProgramPreset {
    std::string name;  // at most kPresetNameBytes characters survive a file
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

// `source` names the file in the error messages. Throw CliError. What they give holds exactly
// identity.numParams values a program (and identity.numPrograms programs a bank), as stored:
// whether the values make sense for the plug-in is for the caller to judge.
ProgramPreset decodeProgram(const std::vector<std::uint8_t>& bytes, const PresetIdentity& identity,
                            const std::string& source);
BankPreset decodeBank(const std::vector<std::uint8_t>& bytes, const PresetIdentity& identity,
                      const std::string& source);

// Whole small files, read and written (atomically) for the presets. The reader takes a regular
// file, up to a bound far above any parameter bank; a folder, a pipe or a device is refused.
// `-` is standard input, read once for the whole run. Throw CliError.
std::vector<std::uint8_t> readPresetFile(const std::string& path);
void writePresetFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The same, written under its temporary name and not yet put in place (see commitTogether).
std::unique_ptr<AtomicOutput> writtenPresetFile(const std::string& path,
                                                const std::vector<std::uint8_t>& bytes);

}  // namespace envcli
