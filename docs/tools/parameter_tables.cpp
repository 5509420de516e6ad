// The parameter tables of the user documentation, made from what `envfilter info --json` says of
// the parameters (which comes from effect/parameter_facts.h), with the audio ports, the bypass
// and the meters after them (lv2/ports.h):
//   - README.md: the parameters with their units, ranges, defaults and what each does, between
//     the lines <!-- parameters: begin --> and <!-- parameters: end -->;
//   - docs/lv2.md: the LV2 ports, between the same two lines;
//   - packaging/windows-readme.txt: the parameters with their units and what each does, the block
//     after the line that ends "with a display text and a unit:" and a blank line;
// and it checks ROBUSTNESS (docs/robustness.md), whose table of hostile settings is measured, not
// made: it must have a row that starts with each parameter's name.
//
//   parameter_tables INFO.json README.md LV2-PAGE WINDOWS-README ROBUSTNESS
//       checks all four; exit 1 where one differs
//   parameter_tables --write INFO.json README.md LV2-PAGE WINDOWS-README ROBUSTNESS
//       rewrites the three tables, then checks ROBUSTNESS
//
// What each parameter does is said here, by port symbol: a parameter without a line here fails.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lv2/ports.h"

namespace {

// What each parameter does; {range} stands for its range in units (the Windows read-me's), or
// goes with its comma where the range has a column of its own (the README's).
const std::map<std::string, std::string> kWhatItDoes = {
    {"cutoff", "the cutoff while the input stays below the threshold, {range}"},
    {"resonance", "feedback around the four stages, {range}; high values ring and whistle"},
    {"sense",
     "how the cutoff follows the input above the threshold, {range}: above 0 % louder input opens "
     "the filter, below 0 % it closes it, 0 % keeps it still"},
    {"threshold", "the input level above which the cutoff follows, {range}"},
    {"raise_time", "how fast the cutoff rises towards a louder input, {range}"},
    {"decay_time", "how fast it falls back as the input fades, {range}"},
};

constexpr char kReadmeBegin[] = "<!-- parameters: begin -->";
constexpr char kReadmeEnd[] = "<!-- parameters: end -->";
constexpr char kWindowsIntroEnd[] = "with a display text and a unit:";
constexpr std::size_t kWindowsWidth = 99;

struct Parameter {
    int index;
    std::string name, label, symbol;
    double minimum, maximum, defaultUnits;
};

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "parameter_tables: " << message << "\n";
    std::exit(1);
}

std::vector<Parameter> readParameters(const std::string& path) {
    std::ifstream in(path);
    const nlohmann::json info = nlohmann::json::parse(in, nullptr, false);
    if (info.is_discarded() || !info.contains("parameters")) {
        fail(path + ": not the JSON of envfilter info");
    }
    std::vector<Parameter> parameters;
    for (const nlohmann::json& p : info["parameters"]) {
        const nlohmann::json& port = p["lv2Port"];
        parameters.push_back({p["index"].get<int>(), p["name"].get<std::string>(),
                              p["label"].get<std::string>(), port["symbol"].get<std::string>(),
                              port["minimum"].get<double>(), port["maximum"].get<double>(),
                              port["default"].get<double>()});
    }
    if (parameters.size() != static_cast<std::size_t>(kParameterCount)) {
        fail(path + ": " + std::to_string(parameters.size()) +
             " parameters, where the ports "
             "after them stand at " +
             std::to_string(kParameterCount));
    }
    return parameters;
}

// The stored value from a value in units, as a formula in the unit's label: "(ms − 1) ÷ 250".
std::string storedFormula(const Parameter& p) {
    const std::string width = number(p.maximum - p.minimum);
    if (p.minimum == 0.0) {
        return p.label + " ÷ " + width;
    }
    const std::string shift =
        p.minimum < 0.0 ? " + " + number(-p.minimum) : " − " + number(p.minimum);
    return "(" + p.label + shift + ") ÷ " + width;
}

// What a parameter does, with RANGE in place of {range}, or without ", {range}" for none.
std::string whatItDoes(const Parameter& p, const std::string& range) {
    const auto found = kWhatItDoes.find(p.symbol);
    if (found == kWhatItDoes.end()) {
        fail("no line on what " + p.symbol + " does (kWhatItDoes)");
    }
    std::string text = found->second;
    if (range.empty()) {
        text.erase(text.find(", {range}"), 9);
    } else {
        text.replace(text.find("{range}"), 7, range);
    }
    return text;
}

std::string readmeTable(const std::vector<Parameter>& parameters) {
    std::string table =
        "| parameter | unit | range | default | what it does to the sound |\n"
        "|---|---|---|---|---|\n";
    for (const Parameter& p : parameters) {
        table += "| " + p.name + " | " + p.label + " | " + number(p.minimum) + " to " +
                 number(p.maximum) + " | " + number(p.defaultUnits) + " | " + whatItDoes(p, "") +
                 " |\n";
    }
    return table;
}

std::string portsTable(const std::vector<Parameter>& parameters) {
    std::string table =
        "| index | symbol | name | unit | range | default | stored 0..1 value |\n"
        "|---|---|---|---|---|---|---|\n";
    for (const Parameter& p : parameters) {
        table += "| " + std::to_string(p.index) + " | `" + p.symbol + "` | " + p.name + " | " +
                 p.label + " | " + number(p.minimum) + " to " + number(p.maximum) + " | " +
                 number(p.defaultUnits) + " | " + storedFormula(p) + " |\n";
    }
    // The audio ports in pairs, inputs then outputs.
    for (std::size_t i = 0; i + 1 < std::size(envlv2::kAudioPorts); i += 2) {
        const envlv2::AudioPortFacts& a = envlv2::kAudioPorts[i];
        const envlv2::AudioPortFacts& b = envlv2::kAudioPorts[i + 1];
        table += "| " + std::to_string(a.index) + ", " + std::to_string(b.index) + " | `" +
                 a.symbol + "`, `" + b.symbol + "` | " + a.name + ", " + b.name +
                 " | audio | | | |\n";
    }
    const envlv2::EnabledPortFacts& enabled = envlv2::kEnabledPort;
    table += "| " + std::to_string(enabled.index) + " | `" + enabled.symbol + "` | " +
             enabled.name + " | on or off | 0 or 1 | 1 | the bypass (`lv2:enabled`) |\n";
    for (const envlv2::MeterFacts& meter : envlv2::kMeters) {
        table += "| " + std::to_string(meter.index) + " | `" + meter.symbol + "` | " + meter.name +
                 " | " + kParameterFacts[meter.unitsOf].label + " | " + number(meter.minimum) +
                 " to " + number(meter.maximum) + " | | a meter (output) |\n";
    }
    return table;
}

std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string windowsTable(const std::vector<Parameter>& parameters) {
    const std::size_t indent = 2 + 12 + 5;
    std::string table;
    for (const Parameter& p : parameters) {
        const std::string text = whatItDoes(
            p, number(p.minimum) + " " + p.label + " to " + number(p.maximum) + " " + p.label);
        // Words onto lines of at most kWindowsWidth characters.
        std::string line = "  " + padded(p.name, 12) + padded(p.label, 5);
        bool first = true;
        std::istringstream words(text);
        for (std::string word; words >> word;) {
            if (!first && line.size() + 1 + word.size() > kWindowsWidth) {
                table += line + "\n";
                line = std::string(indent, ' ');
                first = true;
            }
            line += (first ? "" : " ") + word;
            first = false;
        }
        table += line + "\n";
    }
    return table;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(path + ": cannot read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where a file's table starts and ends.
struct Span {
    std::size_t begin, end;
};

Span readmeSpan(const std::string& text, const std::string& path) {
    const std::size_t begin = text.find(std::string(kReadmeBegin) + "\n");
    const std::size_t end = text.find(kReadmeEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        fail(path + ": no " + kReadmeBegin + " ... " + kReadmeEnd);
    }
    return {begin + std::string(kReadmeBegin).size() + 1, end};
}

Span windowsSpan(const std::string& text, const std::string& path) {
    const std::size_t intro = text.find(std::string(kWindowsIntroEnd) + "\n\n");
    if (intro == std::string::npos) {
        fail(path + std::string(": no line ending \"") + kWindowsIntroEnd + "\" and a blank line");
    }
    const std::size_t begin = intro + std::string(kWindowsIntroEnd).size() + 2;
    const std::size_t end = text.find("\n\n", begin);
    if (end == std::string::npos) {
        fail(path + ": the parameters' table does not end in a blank line");
    }
    return {begin, end + 1};
}

// Checks or rewrites one file's table; true when it was right.
bool keep(const std::string& path, const std::string& table, bool write,
          Span (*span)(const std::string&, const std::string&)) {
    std::string text = readFile(path);
    const Span s = span(text, path);
    if (text.compare(s.begin, s.end - s.begin, table) == 0) {
        return true;
    }
    if (write) {
        text.replace(s.begin, s.end - s.begin, table);
        std::ofstream(path, std::ios::binary) << text;
        std::cerr << path << ": the parameters' table rewritten\n";
        return true;
    }
    std::cerr << path << ": the parameters' table is not what envfilter info says; it should be\n"
              << table << "(rewrite it with parameter_tables --write)\n";
    return false;
}

// Whether the measured table has a row for each parameter ("| Cutoff negative ... |").
bool hasRowForEach(const std::string& path, const std::vector<Parameter>& parameters) {
    const std::string text = readFile(path);
    bool all = true;
    for (const Parameter& p : parameters) {
        if (text.find("\n| " + p.name + " ") == std::string::npos) {
            std::cerr << path << ": no row for " << p.name
                      << " in the table of hostile settings (measure it through the record)\n";
            all = false;
        }
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool write = !args.empty() && args[0] == "--write";
    if (write) {
        args.erase(args.begin());
    }
    if (args.size() != 5) {
        fail(
            "usage: parameter_tables [--write] INFO.json README.md LV2-PAGE WINDOWS-README "
            "ROBUSTNESS");
    }
    const std::vector<Parameter> parameters = readParameters(args[0]);
    const bool readme = keep(args[1], readmeTable(parameters), write, readmeSpan);
    const bool lv2 = keep(args[2], portsTable(parameters), write, readmeSpan);
    const bool windows = keep(args[3], windowsTable(parameters), write, windowsSpan);
    const bool robustness = hasRowForEach(args[4], parameters);
    return readme && lv2 && windows && robustness ? 0 : 1;
}
