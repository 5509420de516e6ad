// Parameter values from the command line: what --set takes as a number and what it refuses, read
// back from the program the tool saves after the settings.
#include <cmath>
#include <cstring>
#include <string>

#include "cli/session/presets.h"
#include "tests/cli/cli_support.h"
#include "tests/support/bits.h"
#include "tests/support/parameter_expectations.h"

namespace {

using namespace clitest;

const envcli::PresetIdentity kPlugin{0x5A424E51, 1, kParameterCount, 4};  // the built plug-in's

using envtest::bitsOf;

// A magnitude below the smallest normal float is a number, rounded to the nearest float (a
// subnormal value or 0); one beyond the largest float is refused as too large. -0 is 0.
TEST_F(Settings, SetTakesEveryNumberAFloatHolds) {
    const struct {
        const char* text;
        float value;
    } accepted[] = {
        {"1e-40", 1e-40f}, {"1.4e-45", 1.4e-45f}, {"0x1p-149", 0x1p-149f},
        {"1e-50", 0.0f},   {"-0", 0.0f},  // stored as 0, which the display shows as "0", not "-0"
        {"0.5", 0.5f},     {"1", 1.0f},
    };
    for (const auto& c : accepted) {
        const ToolRun run =
            tool({"info", "--set", std::string("cutoff=") + c.text, "--save-preset", "out.fxp"});
        ASSERT_EQ(run.status, 0) << c.text << ": " << run.err;
        const std::string file = slurp(path("out.fxp"));
        const envcli::ProgramPreset saved = envcli::decodeProgram(
            std::vector<std::uint8_t>(file.begin(), file.end()), kPlugin, "out.fxp");
        EXPECT_EQ(bitsOf(saved.parameters[0]), bitsOf(c.value)) << c.text;
        fs::remove(path("out.fxp"));
    }
    EXPECT_EQ(std::fpclassify(accepted[0].value), FP_SUBNORMAL);

    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"-1e-40", "-1e-40 lies outside 0 to 1"},
        {"1e39", "\"1e39\" is too large for a float"},
        {"-1e39", "\"-1e39\" is too large for a float"},
        {"inf", "\"inf\" is not a number"},
        {"0.5x", "\"0.5x\" is not a number"},
        {"1e39x", "\"1e39x\" is not a number"},
        {"", "\"\" is not a number"},
    };
    for (const auto& c : refused) {
        const ToolRun run = tool({"info", "--set", std::string("cutoff=") + c.text});
        EXPECT_EQ(run.status, 2) << c.text;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(std::string("--set cutoff=") + c.text + ": " + c.message),
                  std::string::npos)
            << run.err;
    }
}

// An index is a number like any other: leading zeros change nothing, and no count of digits
// wraps it round to a parameter that exists.
TEST_F(Settings, SetTakesAParameterIndexWithLeadingZeros) {
    ASSERT_EQ(
        tool({"info", "--set", "00000000001=0.25", "--set", "0=0.75", "--save-preset", "out.fxp"})
            .status,
        0);
    const std::string file = slurp(path("out.fxp"));
    const envcli::ProgramPreset saved = envcli::decodeProgram(
        std::vector<std::uint8_t>(file.begin(), file.end()), kPlugin, "out.fxp");
    EXPECT_EQ(saved.parameters[0], 0.75f);
    EXPECT_EQ(saved.parameters[1], 0.25f);
    for (const std::string& index : {std::to_string(kParameterCount), std::string("4294967297"),
                                     std::string("18446744073709551617")}) {
        const ToolRun run = tool({"info", "--set", index + "=0.5"});
        EXPECT_EQ(run.status, 2) << index;
        EXPECT_NE(run.err.find(std::string("no parameter ") + index), std::string::npos) << run.err;
    }
}

// A value in the unit the plug-in shows (with or without a space) is mapped along the display's
// line, as the LV2 port maps it; a plain number stays the stored value, and one outside 0 to 1
// that fits the unit's range says how to write it in the unit.
TEST_F(Settings, SetTakesDisplayUnits) {
    const struct {
        const char* assignment;
        std::int32_t index;
        float value;
    } accepted[] = {
        {"cutoff=2.4kHz", 0, 0.4f},       {"cutoff=2400 Hz", 0, 0.4f},
        {"cutoff=6KHZ", 0, 1.0f},         {"resonance=50%", 1, 0.5f},
        {"resonance=50 %", 1, 0.5f},      {"sense=-100%", 2, 0.0f},
        {"threshold=-52.5dB", 3, 0.125f}, {"raise-time=63.5ms", 4, 0.25f},
        {"raise time=1 ms", 4, 0.0f},     {"decay_time=0.21s", 5, 0.4f},
        {"cutoff=-0Hz", 0, 0.0f},
    };
    for (const auto& c : accepted) {
        const ToolRun run = tool({"info", "--set", c.assignment, "--save-preset", "out.fxp"});
        ASSERT_EQ(run.status, 0) << c.assignment << ": " << run.err;
        const std::string file = slurp(path("out.fxp"));
        const envcli::ProgramPreset saved = envcli::decodeProgram(
            std::vector<std::uint8_t>(file.begin(), file.end()), kPlugin, "out.fxp");
        EXPECT_EQ(bitsOf(saved.parameters[static_cast<std::size_t>(c.index)]), bitsOf(c.value))
            << c.assignment;
        const ParameterFacts& facts = kParameterFacts[c.index];
        EXPECT_EQ(c.value, valueOf(facts, unitsOf(facts, c.value))) << "the line of the display";
        fs::remove(path("out.fxp"));
    }

    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--set", "cutoff=2400"},
         "--set cutoff=2400: 2400 lies outside 0 to 1, the stored value; for 2400 Hz write "
         "cutoff=2400Hz"},
        {{"--set", "threshold=-52.5"}, "for -52.5 dB write threshold=-52.5dB"},
        {{"--set", "resonance=50"}, "write resonance=50%"},
        {{"--set", "cutoff=99999"}, "99999 lies outside 0 to 1 (add --allow-out-of-range"},
        {{"--set", "cutoff=50%"}, "--set cutoff=50%: Cutoff is in Hz (0 to 6000 Hz)"},
        {{"--set", "cutoff=7kHz"}, "--set cutoff=7kHz: 7000 Hz lies outside Cutoff's 0 to 6000 Hz"},
        {{"--set", "cutoff=2parsecs"}, "\"2parsecs\" is not a number"},
        {{"--set", "cutoff=1e38kHz", "--allow-out-of-range"},
         "--set cutoff=1e38kHz: \"1e38 kHz\" is too large for a float in Hz"},
        {{"--set", "gain=50%", "--plugin", kProbe},
         "--set gain=50%: \"Gain\" takes a value from 0 to 1 (the plug-in gives no range in "
         "units)"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"info"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = tool(args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
