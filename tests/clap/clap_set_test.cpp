// text_to_value against `envfilter --set`: a text in units that the tool takes for a parameter
// becomes, through the CLAP plug-in's value and the one map from units to the stored value
// (envlv2::storedValue), the very stored value that the tool sets. The tool is run as a user runs
// it, and its JSON read for the values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "effect/parameter_facts.h"
#include "lv2/ports.h"
#include "tests/clap/clap_host.h"

#ifndef ENVFILTER_CLI_PATH
#error "ENVFILTER_CLI_PATH must name the built envfilter"
#endif

namespace {

// The tool as a shell command starts it (under the emulator in a cross build).
#if defined(ENVFILTER_TOOL_EMULATOR)
const std::string kToolCommand = std::string(ENVFILTER_TOOL_EMULATOR) + " '" ENVFILTER_CLI_PATH "'";
#else
const std::string kToolCommand = "'" ENVFILTER_CLI_PATH "'";
#endif

// The stored values of `envfilter info --set SETTING --json`, in index order.
std::vector<float> toolValues(const std::string& setting) {
    const std::string command = kToolCommand + " info --json --set '" + setting + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, n);
        }
        EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
    }
    std::vector<float> values;
    const std::string key = "\"value\": ";
    for (std::size_t at = output.find(key); at != std::string::npos; at = output.find(key, at)) {
        at += key.size();
        values.push_back(std::strtof(output.c_str() + at, nullptr));
    }
    return values;
}

TEST(ClapTextToValue, GivesTheStoredValueEnvfilterSetGives) {
    const struct {
        ParameterIndex index;
        const char* text;
    } kTexts[] = {
        {kCutoff, "2.4kHz"},      {kCutoff, "1000 Hz"},     {kCutoff, "4500Hz"},
        {kResonance, "33.3%"},    {kSense, "12.5 %"},       {kSense, "-100%"},
        {kThreshold, "-45.1 dB"}, {kThreshold, "-30dB"},    {kRaiseTime, "0.0635 s"},
        {kRaiseTime, "16.625ms"}, {kDecayTime, "135.5 ms"}, {kDecayTime, "0.51s"},
    };
    envtest::ClapInstance clap;
    for (const auto& t : kTexts) {
        const ParameterFacts& facts = kParameterFacts[t.index];
        double units = 0;
        ASSERT_TRUE(clap.params().text_to_value(clap.plugin(), t.index, t.text, &units)) << t.text;
        const std::vector<float> tool = toolValues(std::string(facts.symbol) + "=" + t.text);
        ASSERT_EQ(tool.size(), static_cast<std::size_t>(kParameterCount)) << t.text;
        EXPECT_EQ(envlv2::storedValue(facts, static_cast<float>(units)), tool[t.index])
            << facts.name << " " << t.text;
    }
}

}  // namespace
