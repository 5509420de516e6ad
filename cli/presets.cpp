/*
 * Converts programs and whole banks between parameter values and big-endian preset records, and
 * moves the bytes to and from disk. Encoding appends to a Writer and patches the byte count in at
 * the end; decoding reads through a Reader at fixed offsets and throws CliError at the first
 * mismatch with the plug-in's PresetIdentity. A bank is a header followed by the same records that
 * a program file holds, so both forms share writeProgramRecord and readProgramRecord.
 */
#include "cli/presets.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/atomic_output.h"
#include "cli/effect_session.h"
#include "cli/errors.h"
#include "frame/aeffect.h"

namespace envcli {

namespace {

// The first opens programs and banks alike; the kind at offset 8 tells them apart. The two chunk
// kinds are known only so that they can be refused with a clear message.
constexpr std::int32_t kChunkMagic = fourCharCode('C', 'c', 'n', 'K');
constexpr std::int32_t kProgramMagic = fourCharCode('F', 'x', 'C', 'k');
constexpr std::int32_t kProgramChunkMagic = fourCharCode('F', 'P', 'C', 'h');
constexpr std::int32_t kBankMagic = fourCharCode('F', 'x', 'B', 'k');
constexpr std::int32_t kBankChunkMagic = fourCharCode('F', 'B', 'C', 'h');

constexpr std::size_t kProgramHeaderBytes = 7 * 4 + kPresetNameBytes;  // up to the parameters
constexpr std::size_t kBankHeaderBytes = 7 * 4 + 128;                  // up to the programs

// Records have no padding, so with 10 parameters this is the header plus 40 bytes, and program p
// of a bank starts at kBankHeaderBytes + p * programBytes.
std::size_t programBytes(std::int32_t numParams) {
    return kProgramHeaderBytes + 4 * static_cast<std::size_t>(numParams);
}

class Writer {
public:
    // Shifting from the top byte down gives big-endian output on any host: 1 becomes 00 00 00 01.
    // The unsigned copy keeps the shifts free of sign extension.
    void int32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<std::uint8_t>((bits >> shift) & 0xFFu));
        }
    }
    // The bit pattern goes out unchanged, in the same byte order as integers: 1.0f becomes 3F 80
    // 00 00.
    void float32(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        int32(static_cast<std::int32_t>(bits));
    }
    void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    void name(const std::string& text) {
        // One byte is held back so that the field ends in at least one zero, even when a long name
        // is cut.
        const std::size_t kept = std::min(text.size(), kPresetNameBytes - 1);
        bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept));
        zeros(kPresetNameBytes - kept);
    }
    // The byte count of everything after the count itself, patched once the record is complete.
    void patchByteCount(std::size_t recordStart) {
        // The 8 bytes left out are the magic and the count itself. A bank without programs is 28 +
        // 128 = 156 bytes long, so its count is 148.
        const auto count = static_cast<std::uint32_t>(bytes_.size() - recordStart - 8);
        for (int i = 0; i < 4; ++i) {
            bytes_[recordStart + 4 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>((count >> (24 - 8 * i)) & 0xFFu);
        }
    }
    std::size_t size() const { return bytes_.size(); }
    // Moves the buffer out, so this is the last call on a Writer.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

class Reader {
public:
    // Keeps a reference to the bytes, not a copy: the buffer must outlive the Reader.
    Reader(const std::vector<std::uint8_t>& bytes, std::string source)
        : bytes_(bytes), source_(std::move(source)) {}

    // Does no bounds check; the caller must know that offset + 4 lies within the buffer.
    std::int32_t int32(std::size_t offset) const {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            bits = (bits << 8) | bytes_[offset + i];
        }
        return static_cast<std::int32_t>(bits);
    }
    float float32(std::size_t offset) const {
        const auto bits = static_cast<std::uint32_t>(int32(offset));
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string name(std::size_t offset) const {
        const char* text = reinterpret_cast<const char*>(bytes_.data() + offset);
        // The bounded length keeps a name that fills its field without a closing zero from running
        // on into the parameters.
        return std::string(text, strnlen(text, kPresetNameBytes));
    }
    std::size_t size() const { return bytes_.size(); }
    [[noreturn]] void fail(const std::string& what) const { throw CliError(source_ + ": " + what); }
    void needMagic() const {
        // The size test comes first, since int32(0) needs four bytes.
        if (bytes_.size() < 4 || int32(0) != kChunkMagic) {
            fail("not a preset file (no 'CcnK' at its start)");
        }
    }
    // A lower bound only, enough to read a header; checkLength demands the exact size.
    void need(std::size_t length, const char* what) const {
        if (bytes_.size() < length) {
            fail(std::string("too short for ") + what + " (" + std::to_string(bytes_.size()) +
                 " bytes)");
        }
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::string source_;
};

void writeProgramRecord(Writer& out, const PresetIdentity& identity,
                        const ProgramPreset& program) {
    // Within a bank the record does not start at 0, so its start is kept for patching its own
    // count.
    const std::size_t start = out.size();
    out.int32(kChunkMagic);
    out.int32(0);
    out.int32(kProgramMagic);
    out.int32(1);
    out.int32(identity.uniqueId);
    out.int32(identity.pluginVersion);
    out.int32(identity.numParams);
    out.name(program.name);
    for (std::int32_t i = 0; i < identity.numParams; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // The record holds exactly identity.numParams values: missing ones become 0 and surplus
        // ones are dropped. With three parameters, {0.5} is written as 0.5, 0, 0.
        out.float32(index < program.parameters.size() ? program.parameters[index] : 0.0f);
    }
    out.patchByteCount(start);
}

// Compares the plug-in's id alone. The plug-in version that follows it is not looked at, so
// presets saved under another version pass if their parameter count fits.
void checkIdentity(const Reader& in, std::size_t offset, const PresetIdentity& identity) {
    const std::int32_t id = in.int32(offset);
    if (id != identity.uniqueId) {
        in.fail("a preset of the plug-in '" + fourCharText(id) + "', not of this one ('" +
                fourCharText(identity.uniqueId) + "')");
    }
}

// Program records are read alike for both versions; in a bank, version 2 adds the current program.
void checkFormatVersion(const Reader& in, std::size_t offset) {
    const std::int32_t version = in.int32(offset);
    if (version != 1 && version != 2) {
        in.fail("unknown preset format version " + std::to_string(version));
    }
}

// A program record at `offset`, whose length the caller has checked.
ProgramPreset readProgramRecord(const Reader& in, std::size_t offset,
                                const PresetIdentity& identity, const std::string& where) {
    if (in.int32(offset) != kChunkMagic) {
        in.fail(where + "not a preset record (no 'CcnK' at its start)");
    }
    const std::int32_t kind = in.int32(offset + 8);
    if (kind == kProgramChunkMagic) {
        in.fail(where + "holds an opaque chunk ('FPCh'); this plug-in has no chunks, only "
                        "parameter presets ('FxCk') can be loaded");
    }
    if (kind != kProgramMagic) {
        in.fail(where + "not a program preset (found '" + fourCharText(kind) +
                "' where 'FxCk' belongs)");
    }
    checkFormatVersion(in, offset + 12);
    checkIdentity(in, offset + 16, identity);
    const std::int32_t numParams = in.int32(offset + 24);
    // Values are matched to parameters by position alone, and a bank is stepped through in records
    // of this size, so the count must agree exactly.
    if (numParams != identity.numParams) {
        in.fail(where + "holds " + std::to_string(numParams) + " parameters; the plug-in has " +
                std::to_string(identity.numParams));
    }
    ProgramPreset program;
    program.name = in.name(offset + 28);
    for (std::int32_t i = 0; i < numParams; ++i) {
        program.parameters.push_back(
            in.float32(offset + kProgramHeaderBytes + 4 * static_cast<std::size_t>(i)));
    }
    return program;
}

// The size must match to the byte, so trailing data is refused as well as a cut file.
void checkLength(const Reader& in, std::size_t expected) {
    if (in.size() < expected) {
        in.fail("truncated: " + std::to_string(in.size()) + " bytes where " +
                std::to_string(expected) + " belong");
    }
    if (in.size() > expected) {
        in.fail(std::to_string(in.size() - expected) + " bytes more than its records hold");
    }
}

}  // namespace

std::vector<std::uint8_t> encodeProgram(const PresetIdentity& identity,
                                        const ProgramPreset& program) {
    Writer out;
    writeProgramRecord(out, identity, program);
    return out.take();
}

std::vector<std::uint8_t> encodeBank(const PresetIdentity& identity,
                                     const std::vector<ProgramPreset>& programs) {
    Writer out;
    out.int32(kChunkMagic);
    out.int32(0);
    out.int32(kBankMagic);
    out.int32(1);
    out.int32(identity.uniqueId);
    out.int32(identity.pluginVersion);
    // decodeBank accepts only as many programs as the plug-in has, so a bank meant to be loaded
    // again needs the full set.
    out.int32(static_cast<std::int32_t>(programs.size()));
    // Version 1 leaves this area empty: the current program is not stored, and decodeBank looks
    // for one only in version 2.
    out.zeros(128);
    for (const ProgramPreset& program : programs) {
        writeProgramRecord(out, identity, program);
    }
    out.patchByteCount(0);
    return out.take();
}

ProgramPreset decodeProgram(const std::vector<std::uint8_t>& bytes,
                            const PresetIdentity& identity, const std::string& source) {
    Reader in(bytes, source);
    in.needMagic();
    // Twelve bytes reach just past the kind at offset 8. Asking for the full program header only
    // later lets even a short bank get the hint about --bank.
    in.need(12, "a preset header");
    if (in.int32(8) == kBankMagic) {
        in.fail("a bank of programs, not a single program: load it with --bank");
    }
    in.need(kProgramHeaderBytes, "a program header");
    ProgramPreset program = readProgramRecord(in, 0, identity, "");
    checkLength(in, programBytes(identity.numParams));
    return program;
}

BankPreset decodeBank(const std::vector<std::uint8_t>& bytes, const PresetIdentity& identity,
                      const std::string& source) {
    Reader in(bytes, source);
    in.needMagic();
    in.need(12, "a bank header");
    const std::int32_t kind = in.int32(8);
    if (kind == kBankChunkMagic) {
        in.fail("holds an opaque chunk ('FBCh'); this plug-in has no chunks, only parameter "
                "banks ('FxBk') can be loaded");
    }
    if (kind == kProgramMagic) {
        in.fail("a single program, not a bank: load it with --preset");
    }
    if (kind != kBankMagic) {
        in.fail("not a bank (found '" + fourCharText(kind) + "' where 'FxBk' belongs)");
    }
    in.need(kBankHeaderBytes, "a bank header");
    checkFormatVersion(in, 12);
    checkIdentity(in, 16, identity);
    const std::int32_t numPrograms = in.int32(24);
    // Settled before the count enters the size calculation below, which therefore works with the
    // plug-in's own number.
    if (numPrograms != identity.numPrograms) {
        in.fail("holds " + std::to_string(numPrograms) + " programs; the plug-in has " +
                std::to_string(identity.numPrograms));
    }
    // Checked before any record is read, so every offset in the loop below lies within the buffer.
    checkLength(in, kBankHeaderBytes + static_cast<std::size_t>(numPrograms) *
                                           programBytes(identity.numParams));
    BankPreset bank;
    // The index takes the first four bytes of the area that version 1 leaves empty. One out of
    // range is ignored, not an error: with 16 programs, 15 is taken, while 16 leaves the field as
    // BankPreset initialises it.
    if (in.int32(12) == 2) {
        const std::int32_t current = in.int32(28);
        if (current >= 0 && current < numPrograms) {
            bank.currentProgram = current;
        }
    }
    for (std::int32_t p = 0; p < numPrograms; ++p) {
        const std::size_t offset =
            kBankHeaderBytes + static_cast<std::size_t>(p) * programBytes(identity.numParams);
        // Each embedded record repeats the magic, version, id and parameter count, and all are
        // checked again; the prefix tells which program failed, counted from 0.
        bank.programs.push_back(
            readProgramRecord(in, offset, identity, "program " + std::to_string(p) + " "));
    }
    return bank;
}

std::vector<std::uint8_t> readPresetFile(const std::string& path) {
    constexpr std::streamoff kLargest = 16 << 20;  // far above any parameter bank
    // Opening at the end makes tellg() return the size, so the limit applies before memory is
    // allocated. An empty file passes here and fails in needMagic.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        throw CliError(path + ": cannot open: " + std::strerror(errno));
    }
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kLargest) {
        throw CliError(path + ": not a preset file (" + std::to_string(size) + " bytes)");
    }
    file.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        throw CliError(path + ": cannot read");
    }
    return bytes;
}

void writePresetFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    AtomicOutput output(path);
    std::ofstream file(output.writePath(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing before the test brings out errors from the last flush. A failed open or write also
    // leaves the stream in a failed state, so this one check covers all three, and commit() is
    // reached only when the bytes were written.
    file.close();
    if (!file) {
        throw CliError(path + ": cannot write");
    }
    output.commit();
}

}  // namespace envcli
