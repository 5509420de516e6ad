// Feeds any bytes to envfilter's program (.fxp) and bank (.fxb) readers, as a preset file from
// anywhere reaches them, in-process and without files. Each input is read both as a program and
// as a bank, for the plug-in's own identity and for two that no real plug-in has (no parameters
// and no programs; the largest counts a record can claim).
//
// What must hold:
//   - nothing is read outside the input (AddressSanitizer sees to that) and nothing undefined
//     happens (UBSan);
//   - a refusal is a CliError with one line that starts with the file's name;
//   - what decodes has the identity's counts, and names of at most 28 bytes that are valid
//     UTF-8 (as glibc's iconv judges it) without a control character;
//   - the round trip: whatever decodes, encoded again and decoded again, gives the same names and
//     the same values, bit for bit (NaN payloads included), and encoding that gives the same bytes.
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cli/base/errors.h"
#include "cli/session/presets.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/bits.h"
#include "tests/support/parameter_expectations.h"

const char envfuzz::kFuzzerName[] = "preset_fuzzer";

namespace {

using envcli::BankPreset;
using envcli::CliError;
using envcli::PresetIdentity;
using envcli::ProgramPreset;
using envfuzz::check;
using envfuzz::fail;
using envtest::bitsOf;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kId = 0x5A424E51;  // 'ZBNQ', the plug-in's
const PresetIdentity kIdentities[] = {
    {kId, 1, static_cast<std::int32_t>(envtest::kParameters), 4},
    {kId, 1, 0, 0},
    {kId, 1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
};
const char* const kSource = "fuzz.fx";

void checkRefusal(const CliError& error) {
    const std::string message = error.what();
    const std::string prefix = std::string(kSource) + ": ";
    if (message.compare(0, prefix.size(), prefix) != 0 || message.size() == prefix.size() ||
        message.find('\n') != std::string::npos) {
        fail("a refusal that is not one line naming the file", message);
    }
}

// The text's characters, decoded by glibc; false where it is not UTF-8.
bool decodeUtf8(const std::string& text, std::vector<char32_t>& characters) {
    static const iconv_t converter = iconv_open("UTF-32LE", "UTF-8");
    check(converter != reinterpret_cast<iconv_t>(-1), "no UTF-8 converter");
    characters.assign(text.size(), 0);
    if (text.empty()) {
        return true;
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string in = text;
    char* from = in.data();
    std::size_t fromLeft = in.size();
    char* to = reinterpret_cast<char*>(characters.data());
    std::size_t toLeft = characters.size() * sizeof(char32_t);
    if (iconv(converter, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1) ||
        fromLeft != 0) {
        return false;
    }
    characters.resize(characters.size() - toLeft / sizeof(char32_t));
    return true;
}

void checkProgram(const ProgramPreset& program, const PresetIdentity& identity) {
    check(program.parameters.size() == static_cast<std::size_t>(identity.numParams),
          "a program with a parameter count other than the identity's");
    check(program.name.size() <= envcli::kPresetNameBytes, "a name longer than its field");
    std::vector<char32_t> characters;
    if (!decodeUtf8(program.name, characters)) {
        fail("a name that is not UTF-8", program.name);
    }
    for (char32_t c : characters) {
        check(c >= 0x20 && !(c >= 0x7F && c < 0xA0), "a name with a 0 or a control character");
    }
}

void checkSame(const ProgramPreset& first, const ProgramPreset& again) {
    check(again.name == first.name, "a name changed in the round trip");
    check(again.parameters.size() == first.parameters.size(), "a value count changed");
    for (std::size_t i = 0; i < first.parameters.size(); ++i) {
        check(bitsOf(again.parameters[i]) == bitsOf(first.parameters[i]),
              "a value changed in the round trip");
    }
}

void fuzzProgram(const Bytes& bytes, const PresetIdentity& identity) {
    ProgramPreset program;
    try {
        program = envcli::decodeProgram(bytes, identity, kSource);
    } catch (const CliError& error) {
        checkRefusal(error);
        return;
    }
    checkProgram(program, identity);
    const Bytes encoded = envcli::encodeProgram(identity, program);
    ProgramPreset again;
    try {
        again = envcli::decodeProgram(encoded, identity, kSource);
    } catch (const CliError& error) {
        fail("an encoded program is refused", error.what());
    }
    checkSame(program, again);
    check(envcli::encodeProgram(identity, again) == encoded, "encoding is not stable");
}

void fuzzBank(const Bytes& bytes, const PresetIdentity& identity) {
    BankPreset bank;
    try {
        bank = envcli::decodeBank(bytes, identity, kSource);
    } catch (const CliError& error) {
        checkRefusal(error);
        return;
    }
    check(bank.programs.size() == static_cast<std::size_t>(identity.numPrograms),
          "a bank with a program count other than the identity's");
    check(!bank.currentProgram ||
              (*bank.currentProgram >= 0 && *bank.currentProgram < identity.numPrograms),
          "a current program that does not exist");
    for (const ProgramPreset& program : bank.programs) {
        checkProgram(program, identity);
    }
    const Bytes encoded = envcli::encodeBank(identity, bank.programs);
    BankPreset again;
    try {
        again = envcli::decodeBank(encoded, identity, kSource);
    } catch (const CliError& error) {
        fail("an encoded bank is refused", error.what());
    }
    check(again.programs.size() == bank.programs.size(), "a program count changed");
    for (std::size_t p = 0; p < bank.programs.size(); ++p) {
        checkSame(bank.programs[p], again.programs[p]);
    }
    check(envcli::encodeBank(identity, again.programs) == encoded, "encoding is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A vector of exactly the input's length, so that ASan guards its end.
    const Bytes bytes(data, data + size);
    for (const PresetIdentity& identity : kIdentities) {
        fuzzProgram(bytes, identity);
        fuzzBank(bytes, identity);
    }
    return 0;
}
