// Program and bank files: the exact bytes hosts exchange, what a reader accepts and refuses
// (hostile files included), and what the tool makes of the values and names they hold.
#include <cairo.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

#include "cli/base/errors.h"
#include "cli/session/presets.h"
#include "tests/cli/cli_support.h"
#include "tests/support/bits.h"
#include "tests/support/parameter_expectations.h"

namespace {

using envcli::BankPreset;
using envcli::CliError;
using envcli::PresetIdentity;
using envcli::ProgramPreset;
using Bytes = std::vector<std::uint8_t>;

// Builds program and bank files in memory with a six-parameter identity, checks their bytes
// against layouts written out by hand, then spoils copies and checks what the decoder makes of
// them. The table of refusals changes a few bytes or the length of a valid file, so each message
// can be traced to that change. Later tests write files for the built plug-in's identity into the
// fixture's folder, run the tool on them and read back its status, messages and saved presets. The
// encoder makes nearly all of the input, so the two layout tests at the top carry the rest: with a
// wrong encoder the offsets used further down would mean nothing.
const PresetIdentity kIdentity{0x5A424E51, 1, 6, 4};  // 'ZBNQ', version 1, 6 parameters, 4 programs

// Highest byte first: 72 becomes 00 00 00 48, and 0x5A424E51 the letters ZBNQ. The shift is signed
// because the loop ends when it reaches -8.
void appendBigEndian(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Takes the characters without the closing 0, so a four-letter mark adds exactly four bytes and a
// name needs its padding added by hand.
void appendText(Bytes& bytes, const char* text) {
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

using envtest::bitsOf;

// Six values, to match the parameter count of kIdentity. Only the first can be chosen, which is
// enough to tell the programs of a bank apart.
ProgramPreset sample(const std::string& name, float first) {
    return ProgramPreset{name, {first, 0.5f, 0.75f, 0.125f, 0.25f, 0.4f}};
}

TEST(PresetFiles, ProgramFileHasTheHostsLayout) {
    Bytes expected;
    appendText(expected, "CcnK");
    // The byte count leaves out the mark and itself, the first two words: 80 - 8 = 72.
    appendBigEndian(expected, 80 - 8);
    appendText(expected, "FxCk");
    appendBigEndian(expected, 1);
    appendText(expected, "ZBNQ");
    appendBigEndian(expected, 1);
    appendBigEndian(expected, 6);
    appendText(expected, "Warm pad");
    // Zeros fill the 28-byte name field after the 8 letters of the name, so that the values start
    // at offset 56.
    expected.insert(expected.end(), 28 - 8, 0);
    // Each value is stored as its float bits, high byte first; 0.5 is 3F 00 00 00. Six of them
    // take 24 bytes and bring the file to 56 + 24 = 80.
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
    // Same rule as for a program: 156 bytes of header and 320 of records, less 8, gives 468.
    appendBigEndian(header, 156 + 4 * 80 - 8);
    appendText(header, "FxBk");
    appendBigEndian(header, 1);
    appendText(header, "ZBNQ");
    appendBigEndian(header, 1);
    appendBigEndian(header, 4);
    // The 28 bytes so far and these 128 reserved ones make the 156-byte header. In a version 1
    // bank they are all zero.
    header.insert(header.end(), 128, 0);
    // Has to stop the test on a mismatch, since the comparisons below read from the bank without
    // looking at its end.
    ASSERT_EQ(bank.size(), 156u + 4u * 80u);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bank.begin()));
    for (std::size_t p = 0; p < programs.size(); ++p) {
        // A record in a bank is a whole program file, its own header included. Record p starts at
        // 156 + 80 * p, so program 2 lies at 316.
        const Bytes record = envcli::encodeProgram(kIdentity, programs[p]);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), bank.begin() + 156 + 80 * p))
            << "program " << p;
    }
}

TEST(PresetFiles, ProgramsAndBanksRoundTrip) {
    // Negative zero equals zero under ==, so only a comparison of the bits shows whether the sign
    // came through.
    const ProgramPreset program = sample("Bright", -0.0f);
    const ProgramPreset read =
        envcli::decodeProgram(envcli::encodeProgram(kIdentity, program), kIdentity, "p");
    EXPECT_EQ(read.name, "Bright");
    ASSERT_EQ(read.parameters.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(bitsOf(read.parameters[i]), bitsOf(program.parameters[i])) << i;
    }

    // 1.5 lies outside 0 to 1 and still has to come back: the decoder passes values on as they
    // are, and the range is checked by the tool, as ValuesThatSetRefusesAreRefused shows.
    const std::vector<ProgramPreset> programs = {sample("A", 0.1f), sample("B", 1.5f),
                                                 sample("C", 0.3f), sample("D", 0.0f)};
    const BankPreset bank =
        envcli::decodeBank(envcli::encodeBank(kIdentity, programs), kIdentity, "b");
    ASSERT_EQ(bank.programs.size(), 4u);
    // A version 1 bank has no field for the current program, so the reader reports none rather
    // than program 0.
    EXPECT_FALSE(bank.currentProgram.has_value());
    for (std::size_t p = 0; p < 4; ++p) {
        EXPECT_EQ(bank.programs[p].name, programs[p].name);
        EXPECT_EQ(bank.programs[p].parameters, programs[p].parameters);
    }
}

// The name field holds 28 bytes: a name of 28 characters fills it, with no 0 after it, as
// hosts write such names; longer ones keep their first 28. UTF-8 is kept; control characters,
// which could steer the terminal that shows a name, and bytes that are not UTF-8 (Latin-1, cut
// or forbidden sequences), which spoil JSON and the picture, are read as '?', byte for byte.
TEST(PresetFiles, NamesKeepWhatTheFieldHolds) {
    const std::string name28 = "A twenty-eight letter name..";
    // The cases below need a name that fills the field to the last byte; a literal one letter off
    // would test something else.
    ASSERT_EQ(name28.size(), 28u);
    // One question mark stands for one byte, not for one character: the three bytes of the
    // surrogate give three. In the last case 27 letters and a two-byte character make 29 bytes,
    // the field keeps 28, and the lone C3 left at the end reads as a question mark. The C1 literal
    // is written in two pieces because a hex escape swallows every hex digit after it, and the 1
    // would be taken as part of it.
    const struct {
        std::string written, read;
    } cases[] = {
        {"", ""},
        {std::string(27, 'x'), std::string(27, 'x')},
        {name28, name28},
        {std::string(40, 'x'), std::string(28, 'x')},
        {"bell\a\x1B]0;title\x7F", "bell??]0;title?"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8"},
        {"caf\xE9 cr\xE8me", "caf? cr?me"},  // Latin-1
        {"C1 \xC2\x9B"
         "1m",
         "C1 ??1m"},                                    // U+009B, a terminal's CSI
        {"over \xC0\xAF \xE0\x80\xAF", "over ?? ???"},  // overlong '/'
        {"half \xED\xA0\x80", "half ???"},              // a surrogate
        {"far \xF4\x90\x80\x80 \xF5", "far ???? ?"},    // beyond U+10FFFF
        {"stray \x80\xBF", "stray ??"},
        {"cut \xE2\x82", "cut ??"},
        {std::string(27, 'x') + "\xC3\xA9", std::string(27, 'x') + "?"},  // cut by the field
    };
    for (const auto& c : cases) {
        const Bytes file = envcli::encodeProgram(kIdentity, sample(c.written, 0.5f));
        // The size stays the same for the 40-letter name too: what does not fit is dropped and
        // never pushes the values along.
        ASSERT_EQ(file.size(), 80u);
        EXPECT_EQ(envcli::decodeProgram(file, kIdentity, "p").name, c.read) << c.written;
    }
    const Bytes full = envcli::encodeProgram(kIdentity, sample(name28, 0.5f));
    // The name field starts at offset 28, after seven words of four bytes.
    EXPECT_TRUE(std::equal(name28.begin(), name28.end(), full.begin() + 28));
    // The high byte of 0.5 is 3F. A closing 0 written after the name would land on this byte.
    EXPECT_EQ(bitsOf(0.5f) >> 24, full[56]) << "the values follow the full field at once";
}

TEST(PresetFiles, ByteCountIsNotHeldAgainstAFile) {
    // The right count would be 72. Tried instead are none at all, the length of the whole file,
    // and the largest number the word can hold.
    for (std::uint32_t count : {0u, 80u, 0xFFFFFFFFu}) {
        Bytes program = envcli::encodeProgram(kIdentity, sample("p", 0.5f));
        // Keeps the mark, puts the new count at offsets 4 to 7 and takes the rest from offset 8,
        // so the file remains 80 bytes long and differs in nothing else.
        Bytes patched(program.begin(), program.begin() + 4);
        appendBigEndian(patched, count);
        patched.insert(patched.end(), program.begin() + 8, program.end());
        EXPECT_NO_THROW(envcli::decodeProgram(patched, kIdentity, "p")) << count;
    }
}

TEST(PresetFiles, VersionTwoBankNamesItsCurrentProgram) {
    Bytes bank = envcli::encodeBank(
        kIdentity, {sample("A", 0.1f), sample("B", 0.2f), sample("C", 0.3f), sample("D", 0.4f)});
    // The version word spans offsets 12 to 15, high byte first, so its last byte alone turns 1
    // into 2. The records inside keep version 1, a mix the reader has to take.
    bank[15] = 2;  // format version
    bank[31] = 3;  // current program, first of the reserved words
    // An empty optional never equals 3, so a reader that ignores the field fails here as well.
    EXPECT_EQ(envcli::decodeBank(bank, kIdentity, "b").currentProgram, 3);
}

struct Refusal {
    // Also becomes the end of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* what;
    bool bank;  // read as a bank, else as a program
    // Works on a valid file in place, and may cut it, lengthen it or put another file in its
    // stead.
    std::function<void(Bytes&)> spoil;
    // A part of the expected message; the file name in front of it is checked separately.
    const char* message;
    // GoogleTest finds this through the argument's type and prints the case by name; without it a
    // failure would show the raw bytes of the struct.
    friend void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.what; }
};

class PresetRefusal : public ::testing::TestWithParam<Refusal> {};

// Starts from a file the reader would accept, applies the case's change and reads the result as
// the kind the case names. The change comes after encoding, because the encoder would otherwise
// write a consistent file.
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
        // Reached only when the decoder throws nothing. An exception of another type is not caught
        // below and fails the test as well.
        ADD_FAILURE() << "accepted";
    } catch (const CliError& error) {
        const std::string message = error.what();
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the file's name.
        EXPECT_EQ(message.rfind("file.fx: ", 0), 0u) << message;
        EXPECT_NE(message.find(refusal.message), std::string::npos) << message;
    }
}

// Overwrites exactly four bytes, without the literal's closing 0 and without a bounds check: the
// buffer must reach at least to offset + 4.
void put(Bytes& bytes, std::size_t offset, const char* fourChars) {
    std::memcpy(bytes.data() + offset, fourChars, 4);
}

// The offsets follow the layout tests: kind at 8, version at 12, plug-in at 16, count at 24. Words
// are stored high byte first, so 15 and 27 are the low bytes of version and count. Inside a bank,
// 156 + 80 * p is added: 156 + 80 + 27 is the parameter count of program 1. A length of 57 leaves
// the 56-byte header and one byte of the first value. A count of four FF bytes is read as signed,
// hence -1.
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
        Refusal{"Truncated", false, [](Bytes& b) { b.pop_back(); },
                "truncated: a program of 6 parameters takes 80 bytes, the file has 79"},
        // The header complete, the values cut short (the byte count still says 72).
        Refusal{"TruncatedInItsValues", false, [](Bytes& b) { b.resize(57); },
                "truncated: a program of 6 parameters takes 80 bytes, the file has 57"},
        Refusal{"TruncatedBank", true, [](Bytes& b) { b.resize(200); },
                "truncated: a bank of 4 programs of 6 parameters takes 476 bytes, the file "
                "has 200"},
        Refusal{"TrailingBytes", false, [](Bytes& b) { b.push_back(0); },
                "81 bytes, where a program of 6 parameters takes 80: 1 more"},
        Refusal{"TrailingBytesInBank", true, [](Bytes& b) { b.push_back(0); },
                "477 bytes, where a bank of 4 programs of 6 parameters takes 476"},
        Refusal{"FormatVersion", false, [](Bytes& b) { b[15] = 3; }, "format version 3"},
        Refusal{"FormatVersionInBank", true, [](Bytes& b) { b[156 + 80 + 15] = 3; },
                "program 1 has unknown preset format version 3"},
        Refusal{"OtherPluginInBank", true, [](Bytes& b) { put(b, 156 + 2 * 80 + 16, "Abcd"); },
                "program 2 is a preset of the plug-in 'Abcd', not of this one ('ZBNQ')"},
        Refusal{"NoRecordInBank", true, [](Bytes& b) { put(b, 156 + 3 * 80, "RIFF"); },
                "program 3 is not a preset record"},
        Refusal{"ChunkInBank", true, [](Bytes& b) { put(b, 156 + 8, "FPCh"); },
                "program 0 holds an opaque chunk"},
        Refusal{"NegativeCount", false, [](Bytes& b) { put(b, 24, "\xFF\xFF\xFF\xFF"); },
                "holds -1 parameters"},
        Refusal{"BankAsProgram", true,
                [](Bytes& b) { b = envcli::encodeProgram(kIdentity, sample("p", 0.5f)); },
                "not a bank"},
        Refusal{"ProgramAsBank", false,
                [](Bytes& b) {
                    // Only the bytes are exchanged. The case still says program, so a complete and
                    // valid bank reaches decodeProgram and must be refused for its kind.
                    b = envcli::encodeBank(kIdentity, {sample("A", 0.1f), sample("B", 0.2f),
                                                       sample("C", 0.3f), sample("D", 0.4f)});
                },
                "not a single program"},
        Refusal{"Empty", false, [](Bytes& b) { b.clear(); }, "not a preset file"},
        Refusal{"HeaderOnly", true, [](Bytes& b) { b.resize(40); },
                "truncated: a bank header takes 156 bytes, the file has 40"},
        Refusal{"ProgramHeaderOnly", false, [](Bytes& b) { b.resize(30); },
                "truncated: a program header takes 56 bytes, the file has 30"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.what; });

// Every length short of a valid file is refused with one line, nothing read beyond the bytes
// (the sanitizer builds see every read), and so is every count a record can claim when the
// plug-in's own record claims it too.
TEST(PresetFiles, EveryTruncationAndEveryCountIsRefusedWithinTheBytes) {
    const Bytes program = envcli::encodeProgram(kIdentity, sample("p", 0.5f));
    const Bytes bank = envcli::encodeBank(
        kIdentity, {sample("A", 0.1f), sample("B", 0.2f), sample("C", 0.3f), sample("D", 0.4f)});
    // Returns the message, or a word that lacks the file's prefix, so that a file wrongly accepted
    // fails the same check as a bad message.
    auto refusal = [](const std::function<void()>& decode) -> std::string {
        try {
            decode();
        } catch (const CliError& error) {
            return error.what();
        }
        return "accepted";
    };
    for (const Bytes& whole : {program, bank}) {
        // Runs from the empty file to one byte short of the whole; the whole file is left out
        // because its own reader accepts it.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            // A vector of exactly this length, so that the sanitizer guards its end.
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            // Both readers get every piece, so a bank cut to 80 bytes, the exact size of a
            // program, is also offered as one.
            for (bool asBank : {false, true}) {
                const std::string message = refusal([&] {
                    // The two decoders return different types; the casts to void give both
                    // branches of the conditional the same one.
                    asBank ? (void)envcli::decodeBank(cut, kIdentity, "f")
                           : (void)envcli::decodeProgram(cut, kIdentity, "f");
                });
                EXPECT_EQ(message.rfind("f: ", 0), 0u) << length << ": " << message;
                EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            }
        }
    }

    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    // Claims the same counts as the spoiled files below, so the comparison of counts finds no
    // difference and only the length can refuse them.
    const PresetIdentity huge{kIdentity.uniqueId, 1, kMost, kMost};
    Bytes claims = program;
    put(claims, 24, "\x7F\xFF\xFF\xFF");  // parameter count
    // 56 + 4 * 2147483647 = 8589934644, which does not fit in 32 bits. The full number in the
    // message shows that the sum did not wrap.
    EXPECT_NE(refusal([&] { envcli::decodeProgram(claims, huge, "f"); })
                  .find("a program of 2147483647 parameters takes 8589934644 bytes, the file "
                        "has 80"),
              std::string::npos);
    Bytes bankClaims = bank;
    put(bankClaims, 24, "\x7F\xFF\xFF\xFF");  // program count
    // 2147483647 records of 8589934644 bytes come to slightly more than 2^64. Wrapped around, the
    // size would look like a much smaller number, so the message has to say that it is past the
    // limit.
    EXPECT_NE(refusal([&] { envcli::decodeBank(bankClaims, huge, "f"); })
                  .find("truncated: a bank of 2147483647 programs of 2147483647 parameters "
                        "takes 2^64 or more bytes, the file has 476"),
              std::string::npos);
    // Here the file is valid and the plug-in's own count is negative. The message names the
    // plug-in, so this count is looked at before the file's 6 is held against it.
    const PresetIdentity negative{kIdentity.uniqueId, 1, -1, 4};
    EXPECT_NE(refusal([&] {
                  envcli::decodeProgram(program, negative, "f");
              }).find("the plug-in claims -1 parameters"),
              std::string::npos);
}

// Through the tool, as a user meets a file from elsewhere.
using clitest::Presets;
using clitest::ToolRun;

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the tool is started.
void writeBytes(const clitest::fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Converting char to an unsigned byte keeps the bit pattern, also where char is signed: E9 stays
// E9.
Bytes readBytes(const clitest::fs::path& path) {
    const std::string text = clitest::slurp(path);
    return Bytes(text.begin(), text.end());
}

// The tool compares a file's parameter count with the plug-in's, so whatever it is to load must be
// encoded with this identity and not with kIdentity.
const PresetIdentity kPlugin{0x5A424E51, 1, kParameterCount, 4};  // the built plug-in's

// The preset fuzzer's seeds of well-formed files are files of the built plug-in, so that the
// fuzzer starts from files it reads through.
TEST(PresetFiles, FuzzerSeedsOfWellFormedFilesAreThePluginsFiles) {
    // Built from the source folder, so that the test finds the seeds from whatever folder it is
    // run in.
    const clitest::fs::path seeds = clitest::fs::path(ENVFILTER_SOURCE_DIR) / "fuzz/preset_corpus";
    for (const char* name : {"program-v1", "program-v2", "program-name-utf-8"}) {
        EXPECT_NO_THROW(envcli::decodeProgram(readBytes(seeds / name), kPlugin, name)) << name;
    }
    for (const char* name : {"bank-v1", "bank-v2-current-3"}) {
        EXPECT_NO_THROW(envcli::decodeBank(readBytes(seeds / name), kPlugin, name)) << name;
    }
}

// A program for the built plug-in: the default program's values, the first one `first`.
ProgramPreset pluginSample(const std::string& name, float first) {
    const auto defaults = envtest::expectedDefaults();
    ProgramPreset program{name, std::vector<float>(defaults.begin(), defaults.end())};
    // The defaults give as many values as the plug-in has parameters, which encoding for kPlugin
    // relies on. Callers change single values afterwards.
    program.parameters[0] = first;
    return program;
}

// Values --set would refuse, in a program or in a bank's program 2: refused with the file, the
// program and the parameter named, and nothing written. --allow-out-of-range loads finite values
// outside 0 to 1 as --set passes them on; a value that is not finite it never loads.
TEST_F(Presets, ValuesThatSetRefusesAreRefused) {
    const float kInf = std::numeric_limits<float>::infinity();
    // Only the two finite values can be let through. The hint to add the option belongs to their
    // message alone, since it would not help with the others.
    const struct {
        float value;
        const char* said;
        bool allowed;  // with --allow-out-of-range
    } cases[] = {
        {kInf, "is inf, not a finite number", false},
        {-kInf, "is -inf, not a finite number", false},
        {std::numeric_limits<float>::quiet_NaN(), "is nan, not a number", false},
        {5.0f, "is 5, outside 0 to 1 (add --allow-out-of-range to load it anyway)", true},
        {-3.0f, "is -3, outside 0 to 1 (add --allow-out-of-range to load it anyway)", true},
    };
    for (const auto& c : cases) {
        ProgramPreset bad = pluginSample("Warm pad", 0.5f);
        // Parameter 1 is the one the expected message calls Resonance. Every other value stays in
        // range, so this one must be the cause.
        bad.parameters[1] = c.value;
        writeBytes(path("bad.fxp"), envcli::encodeProgram(kPlugin, bad));
        writeBytes(path("bad.fxb"),
                   envcli::encodeBank(kPlugin, {pluginSample("A", 0.1f), pluginSample("B", 0.2f),
                                                bad, pluginSample("D", 0.4f)}));
        // The same bad program is met in a file of its own and as program 2 of a bank, where the
        // message puts the number before the name.
        for (const auto& [option, file, program] :
             {std::tuple<const char*, const char*, const char*>{"--preset", "bad.fxp",
                                                                "program \"Warm pad\""},
              {"--bank", "bad.fxb", "program 2 \"Warm pad\""}}) {
            // Asking for a saved preset gives the run something to write, so that the missing file
            // below means that the refusal came first.
            const ToolRun run = tool({"info", option, file, "--save-preset", "out.fxp"});
            EXPECT_EQ(run.status, 1) << c.said;
            EXPECT_EQ(clitest::lineCount(run.err), 1) << run.err;
            // The line break right after the text shows that nothing follows it: a value that is
            // not finite gets no hint about the option.
            EXPECT_NE(run.err.find(std::string(file) + ": " + program +
                                   ": parameter 1 \"Resonance\" " + c.said + "\n"),
                      std::string::npos)
                << run.err;
            EXPECT_FALSE(clitest::fs::exists(path("out.fxp")));

            // In the bank, program 2 is the bad one and has to be chosen to be saved. With a
            // single program file the option is accepted too, and the file's values still win.
            const ToolRun allowed = tool({"info", option, file, "--program", "2",
                                          "--allow-out-of-range", "--save-preset", "out.fxp"});
            EXPECT_EQ(allowed.status, c.allowed ? 0 : 1) << allowed.err;
            if (c.allowed) {
                const ProgramPreset saved =
                    envcli::decodeProgram(readBytes(path("out.fxp")), kPlugin, "out.fxp");
                // The saved value equals the loaded one: 5 stays 5 and is not clamped to 1.
                EXPECT_EQ(saved.parameters[1], c.value) << option;
            }
            // The next pass checks that this file does not exist, so one left here would fail it.
            // Removing a file that is not there is no error.
            clitest::fs::remove(path("out.fxp"));
        }
    }
}

// A name that fills the field, as a host writes it, survives loading and saving; a program's
// name in a bank too.
TEST_F(Presets, ANameOfTwentyEightCharactersSurvivesARoundTrip) {
    const std::string name28 = "A twenty-eight letter name..";
    const Bytes program = envcli::encodeProgram(kPlugin, pluginSample(name28, 0.5f));
    writeBytes(path("in.fxp"), program);
    const ToolRun run = tool({"info", "--preset", "in.fxp", "--save-preset", "out.fxp"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(name28), std::string::npos) << run.out;
    // Compares whole files, so a name cut to 27 letters or a value changed on the way would show.
    EXPECT_EQ(readBytes(path("out.fxp")), program);

    // The long name sits in program 1, with other records on both sides, so a byte too many would
    // spoil the next record's header.
    const Bytes bank =
        envcli::encodeBank(kPlugin, {pluginSample("A", 0.1f), pluginSample(name28, 0.2f),
                                     pluginSample("C", 0.3f), pluginSample("D", 0.4f)});
    writeBytes(path("in.fxb"), bank);
    ASSERT_EQ(tool({"info", "--bank", "in.fxb", "--save-bank", "out.fxb"}).status, 0);
    EXPECT_EQ(readBytes(path("out.fxb")), bank);
}

// Names that are not UTF-8, in a preset and in the input's file name, leave the picture its texts
// (cairo draws none at all after a string that is not UTF-8): the band of the title and the level
// panel is as busy as with plain names.
TEST_F(Presets, NamesThatAreNotUtf8LeaveThePictureItsTexts) {
    clitest::writeAudio(path("plain.wav"), clitest::testSignal(20000));
    // A copy, so that both pictures show the same sound and only the name in the title differs.
    clitest::fs::copy_file(path("plain.wav"), path("caf\xE9.wav"));
    writeBytes(path("plain.fxp"), envcli::encodeProgram(kPlugin, pluginSample("cafe", 0.5f)));
    writeBytes(path("latin.fxp"), envcli::encodeProgram(kPlugin, pluginSample("caf\xE9", 0.5f)));
    // Renders with a picture and counts the pixels in its top fifth that are not white, as a
    // measure of how much text and drawing there is.
    auto busyTop = [&](const std::string& in, const std::string& preset) {
        const std::string picture = in + ".png";
        const ToolRun run =
            tool({"render", in, "out.wav", "--preset", preset, "--plot", picture, "-q"});
        EXPECT_EQ(run.status, 0) << run.err;
        cairo_surface_t* image = cairo_image_surface_create_from_png(path(picture).c_str());
        EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
        const int width = cairo_image_surface_get_width(image);
        // A row can take more bytes than its pixels need, so rows are stepped by the stride and
        // pixels by four bytes.
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        int busy = 0;
        for (int y = 0; y < cairo_image_surface_get_height(image) / 5; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, data + y * stride + 4 * x, sizeof pixel);
                // The mask drops the top byte, which holds alpha or nothing, and compares the
                // colour with white; the comparison adds 0 or 1.
                busy += (pixel & 0xFFFFFFu) != 0xFFFFFFu;
            }
        }
        // The pixel data belongs to the surface and is gone after this, so the counting has to be
        // finished.
        cairo_surface_destroy(image);
        clitest::fs::remove(path("out.wav"));
        return busy;
    };
    const int plain = busyTop("plain.wav", "plain.fxp");
    // Without a floor, two nearly empty pictures would pass the comparisons below.
    EXPECT_GT(plain, 10000);
    // Other letters cover slightly different pixels, so a tenth less is allowed: 20000 on the
    // plain picture asks for more than 18000 here. Lost texts would take away far more.
    EXPECT_GT(busyTop("caf\xE9.wav", "plain.fxp"), plain * 9 / 10);
    EXPECT_GT(busyTop("plain.wav", "latin.fxp"), plain * 9 / 10);
}

// Files that are no preset: truncated, a folder, far too large, a pipe.
TEST_F(Presets, FilesOfEveryKindAreReadOrRefusedInOneLine) {
    Bytes truncated = envcli::encodeProgram(kPlugin, pluginSample("p", 0.5f));
    // One byte more than the header, so the file is refused for its values and not for its header.
    truncated.resize(57);
    writeBytes(path("short.fxp"), truncated);
    clitest::fs::create_directory(path("folder.fxp"));
    std::ofstream(path("huge.fxb")) << "CcnK";
    // 17 * 1048576 = 17825792 bytes, the number in the message. The file starts with the right
    // mark, so it is its size that gets it refused.
    clitest::fs::resize_file(path("huge.fxb"), 17 << 20);  // sparse
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"info", "--preset", "short.fxp"},
         "short.fxp: truncated: a program of " + std::to_string(kParameterCount) +
             " parameters takes " + std::to_string(56 + 4 * kParameterCount) +
             " bytes, the file has 57"},
        {{"render", "in.wav", "out.wav", "--preset", "short.fxp"}, "short.fxp: truncated"},
        {{"info", "--preset", "folder.fxp"}, "folder.fxp: a folder, not a preset file"},
        {{"info", "--bank", "folder.fxp"}, "folder.fxp: a folder, not a preset file"},
        {{"info", "--bank", "huge.fxb"},
         "huge.fxb: not a preset file (17825792 bytes, far above any bank)"},
    };
    // The input has to exist, or the render case could fail over the missing sound instead of the
    // preset.
    clitest::writeAudio(path("in.wav"), clitest::testSignal(1000));
    for (const auto& c : cases) {
        const ToolRun run = tool(c.args);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(clitest::lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(clitest::fs::exists(path("out.wav")));
    }

    // A run reads its presets more than once, which a pipe does not allow: refused, at once,
    // with no writer at the other end.
    ASSERT_EQ(::mkfifo(path("pipe.fxp").c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a tool that
    // simply opened it would hang instead of failing.
    const ToolRun piped = tool({"info", "--preset", "pipe.fxp"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find("pipe.fxp: a pipe, not a preset file (presets are read from "
                             "regular files)"),
              std::string::npos)
        << piped.err;
}

// `-` is standard output for a saved preset and standard input for one loaded. info then shows
// its table (or JSON) on standard error, so that standard output is the preset alone; one
// stream cannot take two presets, nor standard input two readers.
TEST_F(Presets, StandardStreamsCarryOnePresetEach) {
    const ToolRun saved = tool({"info", "--set", "cutoff=0.3", "--save-preset", "-"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Bytes program(saved.out.begin(), saved.out.end());
    // The decoder refuses trailing bytes, so this also proves that no line of the table got into
    // standard output.
    EXPECT_EQ(envcli::decodeProgram(program, kPlugin, "-").parameters[0], 0.3f);
    EXPECT_NE(saved.err.find("Cutoff"), std::string::npos) << saved.err;

    const ToolRun bank = tool({"info", "--json", "--save-bank", "-"});
    ASSERT_EQ(bank.status, 0) << bank.err;
    EXPECT_EQ(
        envcli::decodeBank(Bytes(bank.out.begin(), bank.out.end()), kPlugin, "-").programs.size(),
        4u);
    // Parses the whole of standard error, so any other text there, such as a notice, would break
    // it.
    EXPECT_EQ(nlohmann::json::parse(bank.err).value("uniqueId", ""), "ZBNQ");

    writeBytes(path("p.fxp"), program);
    // Feeds p.fxp to the tool as its standard input.
    const ToolRun loaded = toolReading("p.fxp", {"info", "--json", "--preset", "-"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    const double cutoff = clitest::jsonParameter(clitest::infoJson(loaded), "Cutoff");
    // The JSON number is read as a double; it has to be narrowed before it can equal the float
    // that was stored.
    EXPECT_EQ(static_cast<float>(cutoff), 0.3f);
    clitest::writeAudio(path("in.wav"), clitest::testSignal(1000));
    const ToolRun rendered = toolReading(
        "p.fxp", {"render", "in.wav", "out.wav", "--preset", "-", "--save-preset", "back.fxp"});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_EQ(readBytes(path("back.fxp")), program);

    // Each pair claims one stream twice. These are mistakes in the command line and end with
    // status 2, while a bad preset file ends with 1.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"info", "--save-preset", "-", "--save-bank", "-"},
         "- (--save-bank): is also --save-preset"},
        {{"info", "--preset", "-", "--bank", "-"},
         "- (--preset): standard input is read by --bank already"},
        {{"render", "-", "new.wav", "--preset", "-"},
         "- (--preset): standard input is read by IN already"},
    };
    for (const auto& c : refused) {
        const ToolRun run = toolReading("p.fxp", c.args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Uses a name of its own because out.wav already exists from the render above.
        EXPECT_FALSE(clitest::fs::exists(path("new.wav")));
    }
}

}  // namespace
