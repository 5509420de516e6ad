// Program and bank files: the exact bytes hosts exchange, and what a reader accepts and refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "cli/errors.h"
#include "cli/presets.h"

namespace {

using envcli::BankPreset;
using envcli::CliError;
using envcli::PresetIdentity;
using envcli::ProgramPreset;
using Bytes = std::vector<std::uint8_t>;

const PresetIdentity kIdentity{0x5A424E51, 1, 6, 4};  // 'ZBNQ', version 1, 6 parameters, 4 programs

void appendBigEndian(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void appendText(Bytes& bytes, const char* text) {
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

ProgramPreset sample(const std::string& name, float first) {
    return ProgramPreset{name, {first, 0.5f, 0.75f, 0.125f, 0.25f, 0.4f}};
}

TEST(PresetFiles, ProgramFileHasTheHostsLayout) {
    Bytes expected;
    appendText(expected, "CcnK");
    appendBigEndian(expected, 80 - 8);
    appendText(expected, "FxCk");
    appendBigEndian(expected, 1);
    appendText(expected, "ZBNQ");
    appendBigEndian(expected, 1);
    appendBigEndian(expected, 6);
    appendText(expected, "Warm pad");
    expected.insert(expected.end(), 28 - 8, 0);
    for (float value : {0.9f, 0.5f, 0.75f, 0.125f, 0.25f, 0.4f}) {
        appendBigEndian(expected, bitsOf(value));
    }
    EXPECT_EQ(envcli::encodeProgram(kIdentity, sample("Warm pad", 0.9f)), expected);
}

TEST(PresetFiles, BankFileHasTheHostsLayout) {
    const std::vector<ProgramPreset> programs = {sample("A", 0.1f), sample("B", 0.2f),
                                                 sample("C", 0.3f), sample("D", 0.4f)};
    const Bytes bank = envcli::encodeBank(kIdentity, programs);
    Bytes header;
    appendText(header, "CcnK");
    appendBigEndian(header, 156 + 4 * 80 - 8);
    appendText(header, "FxBk");
    appendBigEndian(header, 1);
    appendText(header, "ZBNQ");
    appendBigEndian(header, 1);
    appendBigEndian(header, 4);
    header.insert(header.end(), 128, 0);
    ASSERT_EQ(bank.size(), 156u + 4u * 80u);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bank.begin()));
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const Bytes record = envcli::encodeProgram(kIdentity, programs[p]);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), bank.begin() + 156 + 80 * p))
            << "program " << p;
    }
}

TEST(PresetFiles, ProgramsAndBanksRoundTrip) {
    const ProgramPreset program = sample("Bright", -0.0f);
    const ProgramPreset read =
        envcli::decodeProgram(envcli::encodeProgram(kIdentity, program), kIdentity, "p");
    EXPECT_EQ(read.name, "Bright");
    ASSERT_EQ(read.parameters.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(bitsOf(read.parameters[i]), bitsOf(program.parameters[i])) << i;
    }

    const std::vector<ProgramPreset> programs = {sample("A", 0.1f), sample("B", 1.5f),
                                                 sample("C", 0.3f), sample("D", 0.0f)};
    const BankPreset bank =
        envcli::decodeBank(envcli::encodeBank(kIdentity, programs), kIdentity, "b");
    ASSERT_EQ(bank.programs.size(), 4u);
    EXPECT_FALSE(bank.currentProgram.has_value());
    for (std::size_t p = 0; p < 4; ++p) {
        EXPECT_EQ(bank.programs[p].name, programs[p].name);
        EXPECT_EQ(bank.programs[p].parameters, programs[p].parameters);
    }
}

TEST(PresetFiles, NamesKeepWhatTheFieldHolds) {
    const std::string longName(40, 'x');
    const ProgramPreset read = envcli::decodeProgram(
        envcli::encodeProgram(kIdentity, sample(longName, 0.5f)), kIdentity, "p");
    EXPECT_EQ(read.name, std::string(27, 'x'));
}

TEST(PresetFiles, ByteCountIsNotHeldAgainstAFile) {
    for (std::uint32_t count : {0u, 80u, 0xFFFFFFFFu}) {
        Bytes program = envcli::encodeProgram(kIdentity, sample("p", 0.5f));
        Bytes patched(program.begin(), program.begin() + 4);
        appendBigEndian(patched, count);
        patched.insert(patched.end(), program.begin() + 8, program.end());
        EXPECT_NO_THROW(envcli::decodeProgram(patched, kIdentity, "p")) << count;
    }
}

TEST(PresetFiles, VersionTwoBankNamesItsCurrentProgram) {
    Bytes bank = envcli::encodeBank(kIdentity, {sample("A", 0.1f), sample("B", 0.2f),
                                                sample("C", 0.3f), sample("D", 0.4f)});
    bank[15] = 2;  // format version
    bank[31] = 3;  // current program, first of the reserved words
    EXPECT_EQ(envcli::decodeBank(bank, kIdentity, "b").currentProgram, 3);
}

struct Refusal {
    const char* what;
    bool bank;  // read as a bank, else as a program
    std::function<void(Bytes&)> spoil;
    const char* message;
    friend void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.what; }
};

class PresetRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PresetRefusal, SaysWhatIsWrong) {
    const Refusal& refusal = GetParam();
    Bytes bytes = refusal.bank
                      ? envcli::encodeBank(kIdentity, {sample("A", 0.1f), sample("B", 0.2f),
                                                       sample("C", 0.3f), sample("D", 0.4f)})
                      : envcli::encodeProgram(kIdentity, sample("p", 0.5f));
    refusal.spoil(bytes);
    try {
        if (refusal.bank) {
            envcli::decodeBank(bytes, kIdentity, "file.fx");
        } else {
            envcli::decodeProgram(bytes, kIdentity, "file.fx");
        }
        ADD_FAILURE() << "accepted";
    } catch (const CliError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("file.fx: ", 0), 0u) << message;
        EXPECT_NE(message.find(refusal.message), std::string::npos) << message;
    }
}

void put(Bytes& bytes, std::size_t offset, const char* fourChars) {
    std::memcpy(bytes.data() + offset, fourChars, 4);
}

INSTANTIATE_TEST_SUITE_P(
    PresetFiles, PresetRefusal,
    ::testing::Values(
        Refusal{"NotAPreset", false, [](Bytes& b) { put(b, 0, "RIFF"); }, "not a preset file"},
        Refusal{"ProgramChunk", false, [](Bytes& b) { put(b, 8, "FPCh"); }, "no chunks"},
        Refusal{"BankChunk", true, [](Bytes& b) { put(b, 8, "FBCh"); }, "no chunks"},
        Refusal{"OtherPlugin", false, [](Bytes& b) { put(b, 16, "Abcd"); },
                "a preset of the plug-in 'Abcd'"},
        Refusal{"OtherPluginsBank", true, [](Bytes& b) { put(b, 16, "Abcd"); }, "'Abcd'"},
        Refusal{"ParameterCount", false, [](Bytes& b) { b[27] = 5; }, "holds 5 parameters"},
        Refusal{"ProgramCount", true, [](Bytes& b) { b[27] = 3; }, "holds 3 programs"},
        Refusal{"ParameterCountInBank", true, [](Bytes& b) { b[156 + 80 + 27] = 7; },
                "program 1 holds 7 parameters"},
        Refusal{"Truncated", false, [](Bytes& b) { b.pop_back(); }, "truncated"},
        Refusal{"TruncatedBank", true, [](Bytes& b) { b.resize(200); }, "truncated"},
        Refusal{"TrailingBytes", false, [](Bytes& b) { b.push_back(0); }, "1 bytes more"},
        Refusal{"FormatVersion", false, [](Bytes& b) { b[15] = 3; }, "format version 3"},
        Refusal{"BankAsProgram", true,
                [](Bytes& b) { b = envcli::encodeProgram(kIdentity, sample("p", 0.5f)); },
                "not a bank"},
        Refusal{"ProgramAsBank", false,
                [](Bytes& b) {
                    b = envcli::encodeBank(kIdentity, {sample("A", 0.1f), sample("B", 0.2f),
                                                       sample("C", 0.3f), sample("D", 0.4f)});
                },
                "not a single program"},
        Refusal{"Empty", false, [](Bytes& b) { b.clear(); }, "not a preset file"},
        Refusal{"HeaderOnly", true, [](Bytes& b) { b.resize(40); }, "too short"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.what; });

}  // namespace
