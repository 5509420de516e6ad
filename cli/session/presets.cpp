// Program (.fxp) and bank (.fxb) files: read with every bound checked, and written.
#include "cli/session/presets.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "cli/base/errors.h"
#include "cli/base/shown_text.h"
#include "frame/aeffect.h"

namespace envcli {

namespace {

// Both kinds of file open with CcnK; the magic at byte 8 tells them apart: FxCk and FxBk hold
// parameters, FPCh and FBCh an opaque chunk, which the decoders refuse.
constexpr std::int32_t kChunkMagic = fourCharCode('C', 'c', 'n', 'K');
constexpr std::int32_t kProgramMagic = fourCharCode('F', 'x', 'C', 'k');
constexpr std::int32_t kProgramChunkMagic = fourCharCode('F', 'P', 'C', 'h');
constexpr std::int32_t kBankMagic = fourCharCode('F', 'x', 'B', 'k');
constexpr std::int32_t kBankChunkMagic = fourCharCode('F', 'B', 'C', 'h');

// Up to the parameters, and up to the programs: seven 4-byte fields, then the program's name
// or the bank's 128 reserved bytes.
constexpr std::size_t kProgramHeaderBytes = std::size_t{7} * 4 + kPresetNameBytes;
constexpr std::size_t kBankHeaderBytes = 7 * 4 + 128;

// Lengths as the counts claim them, in 64 bits and saturating, so that no count of a file or of
// a plug-in's record can wrap them round to something small.
constexpr std::uint64_t kNoLength = std::numeric_limits<std::uint64_t>::max();

std::uint64_t programBytes(std::int32_t numParams) {
    // With 8 parameters, 56 + 32 = 88 bytes. A negative count would turn huge in the cast, so
    // checkCounts has to run first when decoding.
    return kProgramHeaderBytes + 4 * static_cast<std::uint64_t>(numParams);  // below 2^34
}

std::uint64_t bankBytes(std::int32_t numPrograms, std::int32_t numParams) {
    const std::uint64_t each = programBytes(numParams);
    const auto count = static_cast<std::uint64_t>(numPrograms);
    // Divides rather than multiplies, so the test itself cannot overflow; the divisor is at least
    // 56. Two programs of 8 parameters take 156 + 2 * 88 = 332 bytes. The saturated result is
    // longer than any file, so the length check refuses it.
    return count > (kNoLength - kBankHeaderBytes) / each ? kNoLength
                                                         : kBankHeaderBytes + count * each;
}

std::string countText(std::int32_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

class Writer {
public:
    void int32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        // Most significant byte first, whatever the machine's own order: 1 becomes 00 00 00 01.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<std::uint8_t>((bits >> shift) & 0xFFu));
        }
    }
    void float32(float value) {
        std::uint32_t bits = 0;
        // Copies the bit pattern, so the value survives exactly: 0.5 is stored as 3F 00 00 00.
        std::memcpy(&bits, &value, sizeof bits);
        int32(static_cast<std::int32_t>(bits));
    }
    void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    // Up to the field's 28 bytes of the name, the rest 0.
    void name(const std::string& text) {
        // A name of 28 bytes or more fills the field and leaves no terminating 0; Reader::name
        // allows for that.
        const std::size_t kept = std::min(text.size(), kPresetNameBytes);
        bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept));
        zeros(kPresetNameBytes - kept);
    }
    // The byte count of everything after the count itself, patched once the record is complete.
    void patchByteCount(std::size_t recordStart) {
        // The 8 bytes left out are the magic and the count itself, so an 88-byte program record
        // stores 80.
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

// Reads fields of a file's bytes. Callers check each record's length first (need), so that a
// short file is refused for what it lacks; every read checks its own bounds besides.
class Reader {
public:
    Reader(const std::vector<std::uint8_t>& bytes, std::string source)
        : bytes_(bytes), source_(std::move(source)) {}

    std::size_t size() const { return bytes_.size(); }
    [[noreturn]] void fail(const std::string& what) const { throw CliError(source_ + ": " + what); }

    // Refuses the file unless it holds at least `length` bytes, which `what` takes.
    void need(std::uint64_t length, const std::string& what) const {
        if (bytes_.size() < length) {
            fail("truncated: " + what + " takes " +
                 (length == kNoLength ? "2^64 or more" : std::to_string(length)) +
                 " bytes, the file has " + std::to_string(bytes_.size()));
        }
    }
    // Refuses the file unless it holds exactly `length` bytes.
    void needExactly(std::uint64_t length, const std::string& what) const {
        // Must come first: it guarantees that the subtraction in the message below cannot wrap.
        need(length, what);
        if (bytes_.size() > length) {
            fail(std::to_string(bytes_.size()) + " bytes, where " + what + " takes " +
                 std::to_string(length) + ": " + std::to_string(bytes_.size() - length) +
                 " more than its records hold");
        }
    }

    std::int32_t int32(std::size_t offset) const {
        const std::uint8_t* field = at(offset, 4);
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            bits = (bits << 8) | field[i];
        }
        return static_cast<std::int32_t>(bits);
    }
    float float32(std::size_t offset) const {
        const auto bits = static_cast<std::uint32_t>(int32(offset));
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The name field: up to its first 0, as text that may be shown anywhere.
    std::string name(std::size_t offset) const {
        const char* field = reinterpret_cast<const char*>(at(offset, kPresetNameBytes));
        // strnlen stops at the field's end, so a name without a 0 does not run on into the
        // parameters.
        return shownText(std::string(field, strnlen(field, kPresetNameBytes)));
    }

private:
    const std::uint8_t* at(std::size_t offset, std::size_t length) const {
        if (offset > bytes_.size() || bytes_.size() - offset < length) {
            fail("truncated: a field at byte " + std::to_string(offset) + " takes " +
                 std::to_string(length) + " bytes, the file has " + std::to_string(bytes_.size()));
        }
        return bytes_.data() + offset;
    }

    // Held by reference: the vector has to outlive the Reader.
    const std::vector<std::uint8_t>& bytes_;
    std::string source_;
};

// The head both records begin with: chunk magic, byte count (patched at the end), the record's
// magic, format version 1, the plug-in's id and version, and the record's count (parameters of
// a program, programs of a bank).
void writeRecordHead(Writer& out, std::int32_t recordMagic, const PresetIdentity& identity,
                     std::int32_t count) {
    out.int32(kChunkMagic);
    out.int32(0);
    out.int32(recordMagic);
    out.int32(1);
    out.int32(identity.uniqueId);
    out.int32(identity.pluginVersion);
    out.int32(count);
}

void writeProgramRecord(Writer& out, const PresetIdentity& identity, const ProgramPreset& program) {
    const std::size_t start = out.size();
    writeRecordHead(out, kProgramMagic, identity, identity.numParams);
    out.name(program.name);
    for (std::int32_t i = 0; i < identity.numParams; ++i) {
        const auto index = static_cast<std::size_t>(i);
        out.float32(index < program.parameters.size() ? program.parameters[index] : 0.0f);
    }
    out.patchByteCount(start);
}

// Messages about a record start with `where`: "" for the file itself, "program N " for a record
// in a bank, which then needs a verb ("program 2 is a preset of...").
std::string subject(const std::string& where, const char* verb) {
    return where.empty() ? where : where + verb + " ";
}

void checkFormatVersion(const Reader& in, std::size_t offset, const std::string& where) {
    const std::int32_t version = in.int32(offset);
    if (version != 1 && version != 2) {
        in.fail(subject(where, "has") + "unknown preset format version " + std::to_string(version));
    }
}

void checkIdentity(const Reader& in, std::size_t offset, const PresetIdentity& identity,
                   const std::string& where) {
    const std::int32_t id = in.int32(offset);
    if (id != identity.uniqueId) {
        in.fail(subject(where, "is") + "a preset of the plug-in '" + fourCharText(id) +
                "', not of this one ('" + fourCharText(identity.uniqueId) + "')");
    }
}

// A program record at `offset`, whose header the caller has checked is there.
ProgramPreset readProgramRecord(const Reader& in, std::size_t offset,
                                const PresetIdentity& identity, const std::string& where) {
    if (in.int32(offset) != kChunkMagic) {
        in.fail(subject(where, "is") + "not a preset record (no 'CcnK' at its start)");
    }
    const std::int32_t kind = in.int32(offset + 8);
    if (kind == kProgramChunkMagic) {
        in.fail(where +
                "holds an opaque chunk ('FPCh'); this plug-in has no chunks, only "
                "parameter presets ('FxCk') can be loaded");
    }
    if (kind != kProgramMagic) {
        in.fail(subject(where, "is") + "not a program preset (found '" + fourCharText(kind) +
                "' where 'FxCk' belongs)");
    }
    checkFormatVersion(in, offset + 12, where);
    checkIdentity(in, offset + 16, identity, where);
    const std::int32_t numParams = in.int32(offset + 24);
    if (numParams != identity.numParams) {
        in.fail(where + "holds " + std::to_string(numParams) + " parameters; the plug-in has " +
                std::to_string(identity.numParams));
    }
    in.need(offset + programBytes(numParams),
            (where.empty() ? "a program " : where) + "of " + countText(numParams, "parameter"));
    ProgramPreset program;
    program.name = in.name(offset + 28);
    program.parameters.reserve(static_cast<std::size_t>(numParams));
    for (std::int32_t i = 0; i < numParams; ++i) {
        program.parameters.push_back(
            in.float32(offset + kProgramHeaderBytes + 4 * static_cast<std::size_t>(i)));
    }
    return program;
}

void checkCounts(const Reader& in, const PresetIdentity& identity) {
    // These counts come from the plug-in's own record, not from the file, and the length
    // arithmetic needs them to be zero or more.
    if (identity.numParams < 0 || identity.numPrograms < 0) {
        in.fail("the plug-in claims " + std::to_string(identity.numParams) + " parameters and " +
                std::to_string(identity.numPrograms) + " programs");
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
    // Announces as many programs as are passed in. decodeBank accepts just the plug-in's own
    // number, so callers pass one for each of its programs.
    writeRecordHead(out, kBankMagic, identity, static_cast<std::int32_t>(programs.size()));
    // Left blank because the head says format version 1, which carries no current program; a bank
    // saved here therefore loads with program 0 current unless another is chosen.
    out.zeros(128);
    for (const ProgramPreset& program : programs) {
        writeProgramRecord(out, identity, program);
    }
    // Covers the whole bank, nested records included: 324 for the 332 bytes of two programs of 8
    // parameters.
    out.patchByteCount(0);
    return out.take();
}

ProgramPreset decodeProgram(const std::vector<std::uint8_t>& bytes, const PresetIdentity& identity,
                            const std::string& source) {
    Reader in(bytes, source);
    checkCounts(in, identity);
    if (in.size() < 4 || in.int32(0) != kChunkMagic) {
        in.fail("not a preset file (no 'CcnK' at its start)");
    }
    in.need(12, "a preset header");
    if (in.int32(8) == kBankMagic) {
        in.fail("a bank of programs, not a single program: load it with --bank");
    }
    in.need(kProgramHeaderBytes, "a program header");
    ProgramPreset program = readProgramRecord(in, 0, identity, "");
    in.needExactly(programBytes(identity.numParams),
                   "a program of " + countText(identity.numParams, "parameter"));
    return program;
}

BankPreset decodeBank(const std::vector<std::uint8_t>& bytes, const PresetIdentity& identity,
                      const std::string& source) {
    Reader in(bytes, source);
    checkCounts(in, identity);
    if (in.size() < 4 || in.int32(0) != kChunkMagic) {
        in.fail("not a preset file (no 'CcnK' at its start)");
    }
    in.need(12, "a preset header");
    const std::int32_t kind = in.int32(8);
    if (kind == kBankChunkMagic) {
        in.fail(
            "holds an opaque chunk ('FBCh'); this plug-in has no chunks, only parameter "
            "banks ('FxBk') can be loaded");
    }
    if (kind == kProgramMagic) {
        in.fail("a single program, not a bank: load it with --preset");
    }
    if (kind != kBankMagic) {
        in.fail("not a bank (found '" + fourCharText(kind) + "' where 'FxBk' belongs)");
    }
    in.need(kBankHeaderBytes, "a bank header");
    checkFormatVersion(in, 12, "");
    checkIdentity(in, 16, identity, "");
    const std::int32_t numPrograms = in.int32(24);
    if (numPrograms != identity.numPrograms) {
        in.fail("holds " + std::to_string(numPrograms) + " programs; the plug-in has " +
                std::to_string(identity.numPrograms));
    }
    // Every record's length at once: the programs follow the header back to back.
    in.needExactly(bankBytes(numPrograms, identity.numParams),
                   "a bank of " + countText(numPrograms, "program") + " of " +
                       countText(identity.numParams, "parameter"));
    BankPreset bank;
    if (in.int32(12) == 2) {
        const std::int32_t current = in.int32(28);
        if (current >= 0 && current < numPrograms) {
            bank.currentProgram = current;
        }
    }
    const auto each = static_cast<std::size_t>(programBytes(identity.numParams));
    bank.programs.reserve(static_cast<std::size_t>(numPrograms));
    for (std::int32_t p = 0; p < numPrograms; ++p) {
        const std::size_t offset = kBankHeaderBytes + static_cast<std::size_t>(p) * each;
        bank.programs.push_back(
            readProgramRecord(in, offset, identity, "program " + std::to_string(p) + " "));
    }
    return bank;
}

}  // namespace envcli
