// `envfilter info`: what the plug-in tells a host about itself, as a table or as JSON.
#include "cli/commands/info_command.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>
#include <utility>

#include "cli/commands/effect_options.h"
#include "cli/outputs/atomic_output.h"
#include "cli/session/effect_session.h"
#include "cli/session/effect_settings.h"
#include "cli/base/errors.h"
#include "cli/base/shown_text.h"
#include "effect/parameter_facts.h"

namespace envcli {

namespace {

// One parameter as read from the plug-in while the reported program was selected. `facts` is null
// for a parameter that is not EnvelopeFilter's own.
struct ParameterRow {
    std::int32_t index;
    std::string name;
    float value;
    std::string display;
    std::string label;
    const ParameterFacts* facts;  // EnvelopeFilter's own parameters: their LV2 port
};

// All that either output form prints, gathered beforehand. `record` points into the session's
// effect, so a Report must not outlive the session.
struct Report {
    std::string plugin;
    const AEffect* record;
    std::vector<std::string> flags;
    std::int32_t currentProgram;
    std::vector<std::string> programNames;
    std::vector<ParameterRow> parameters;
};

// Names the flag bits that are set, in the order of the table. Bits without a name there are not
// dropped: together they make one hexadecimal entry at the end. With no bit set the list is empty,
// which the table shows as (none) and the JSON as [].
std::vector<std::string> flagNames(std::int32_t flags) {
    static const std::pair<std::int32_t, const char*> kNames[] = {
        {effFlagsHasEditor, "HasEditor"},
        {effFlagsHasClip, "HasClip"},
        {effFlagsHasVu, "HasVu"},
        {effFlagsCanMono, "CanMono"},
        {effFlagsCanReplacing, "CanReplacing"},
        {effFlagsProgramChunks, "ProgramChunks"},
    };
    std::vector<std::string> names;
    std::int32_t known = 0;
    for (const auto& entry : kNames) {
        // Collects every named bit, set or not, so that ~known below leaves just the unnamed ones.
        known |= entry.first;
        if ((flags & entry.first) != 0) {
            names.push_back(entry.second);
        }
    }
    if ((flags & ~known) != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(flags & ~known));
        names.push_back(text);
    }
    return names;
}

// Reads everything through the session, which has to switch programs on the way, so it changes the
// effect's state for a while and must not run alongside other use of it.
Report gather(EffectSession& session) {
    Report report;
    report.plugin = session.pluginPath();
    report.record = &session.record();
    report.flags = flagNames(report.record->flags);
    report.currentProgram = session.program();
    for (std::int32_t p = 0; p < session.numPrograms(); ++p) {
        // A program's name is asked for while that program is selected, hence the walk through all
        // of them.
        session.setProgram(p);
        report.programNames.push_back(session.programName());
    }
    // Back to the program that was current before the parameters are read; otherwise the values
    // would be those of the last program, under the heading of another.
    session.setProgram(report.currentProgram);
    envhost::PluginInstance& effect = session.instance();
    for (std::int32_t i = 0; i < session.numParams(); ++i) {
        report.parameters.push_back({i, effect.parameterName(i), effect.getParameter(i),
                                     effect.parameterDisplay(i), effect.parameterLabel(i),
                                     session.ownFacts(i)});
    }
    return report;
}

// Six significant digits are enough for the table: one third shows as 0.333333 and a half as 0.5.
// The JSON goes through jsonNumber instead, which keeps the float exact.
std::string valueText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return text;
}

// The LV2 port of one of the effect's parameters: "cutoff 0..6000 Hz".
std::string portText(const ParameterFacts* facts) {
    if (facts == nullptr) {
        return "";
    }
    char text[64];
    // snprintf cuts a longer text to the 63 characters that fit instead of writing past the
    // buffer.
    std::snprintf(text, sizeof text, "%s %g..%g %s", facts->symbol, facts->minimum, facts->maximum,
                  facts->label);
    return text;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text.empty() ? "(none)" : text;
}

// The head of the table: the effect's record, then its programs with '*' before the current one.
// The path is escaped, so a newline in a folder name cannot break the line.
void printRecordAndPrograms(std::FILE* out, const Report& report) {
    const AEffect& r = *report.record;
    std::fprintf(out, "plug-in     %s\n", escapedText(report.plugin).c_str());
    std::fprintf(out, "unique id   '%s' (0x%08X)\n", fourCharText(r.uniqueID).c_str(),
                 static_cast<unsigned>(r.uniqueID));
    std::fprintf(out, "version     %d\n", r.version);
    std::fprintf(out, "inputs      %d\n", r.numInputs);
    std::fprintf(out, "outputs     %d\n", r.numOutputs);
    std::fprintf(out, "flags       %s\n", joined(report.flags).c_str());
    std::fprintf(out, "latency     %d frames\n", r.initialDelay);

    std::fprintf(out, "\nprograms    %zu\n", report.programNames.size());
    for (std::size_t p = 0; p < report.programNames.size(); ++p) {
        std::fprintf(out, "  %c %2zu  %s\n",
                     static_cast<std::int32_t>(p) == report.currentProgram ? '*' : ' ', p,
                     report.programNames[p].c_str());
    }
}

// Rows under headings, each column as wide as its widest cell; numbers (the columns in
// `numeric`) to the right, words to the left.
void printColumns(std::FILE* out, const std::vector<std::string>& headings,
                  const std::vector<std::vector<std::string>>& rows,
                  const std::vector<bool>& numeric) {
    // Headings count towards the widths too, so a column is never narrower than its title. A row
    // may have no more cells than there are headings, and `numeric` needs an entry for each
    // column.
    std::vector<std::size_t> widths;
    for (const std::string& heading : headings) {
        widths.push_back(heading.size());
    }
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    auto printRow = [&](const std::vector<std::string>& cells) {
        std::string line = "  ";
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::string& cell = cells[c];
            // The width is the maximum over all cells, so this subtraction cannot wrap. In a
            // column 5 wide, 0.5 gets two spaces, before it if numeric and after it if not.
            const std::string pad(widths[c] - cell.size(), ' ');
            line += numeric[c] ? pad + cell : cell + pad;
            if (c + 1 < cells.size()) {
                line += "  ";
            }
        }
        // A left-aligned or empty last cell leaves padding at the end of the line, which is
        // dropped.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        std::fprintf(out, "%s\n", line.c_str());
    };
    printRow(headings);
    for (const auto& row : rows) {
        printRow(row);
    }
}

void printParameters(std::FILE* out, const Report& report) {
    std::vector<std::string> headings = {"index", "name", "value", "display", "label"};
    // The port column appears when at least one parameter has facts. Another vendor's effect has
    // none, and its table then keeps five columns.
    const bool ports = std::any_of(report.parameters.begin(), report.parameters.end(),
                                   [](const ParameterRow& p) { return p.facts != nullptr; });
    if (ports) {
        headings.push_back("lv2 port");
    }
    std::vector<std::vector<std::string>> rows;
    for (const ParameterRow& p : report.parameters) {
        rows.push_back({std::to_string(p.index), p.name, valueText(p.value), p.display, p.label});
        if (ports) {
            // Once the column exists, every row gets a cell for it, an empty one where there are
            // no facts, so that all rows match the headings.
            rows.back().push_back(portText(p.facts));
        }
    }
    std::fprintf(out, "\nparameters  %zu (of program %d, \"%s\")\n", rows.size(),
                 report.currentProgram,
                 report.currentProgram >= 0 && static_cast<std::size_t>(report.currentProgram) <
                                                   report.programNames.size()
                     ? report.programNames[static_cast<std::size_t>(report.currentProgram)].c_str()
                     : "");
    // Six entries serve both forms: without the port column the last one is not read.
    printColumns(out, headings, rows, {true, false, true, false, false, false});
}

void printTable(std::FILE* out, const Report& report) {
    printRecordAndPrograms(out, report);
    printParameters(out, report);
}

// A float as JSON gives it back: the shortest decimal that reads back as the same float (0.1,
// not 0.100000001), and null for NaN and infinities, which JSON lacks.
nlohmann::json jsonNumber(float value) {
    if (!std::isfinite(value)) {
        return nullptr;
    }
    char text[32];
    // to_chars writes no terminating zero, so the string is made from the range up to result.ptr.
    // Reading it back as a double gives the double nearest to the short decimal, which the JSON
    // library then prints just as short; a plain cast would carry the float's rounding error
    // along.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::strtod(std::string(text, result.ptr).c_str(), nullptr);
}

// Builds the whole document in memory and prints it at the end, so an exception on the way leaves
// no partial JSON. The ordered type keeps the keys as they are inserted, where the usual one sorts
// them by name.
void printJson(std::FILE* to, const Report& report) {
    const AEffect& r = *report.record;
    nlohmann::ordered_json out;
    out["plugin"] = report.plugin;
    out["uniqueId"] = fourCharText(r.uniqueID);
    // The text form turns unprintable bytes into '?', so different ids can look alike there; the
    // number tells them apart.
    out["uniqueIdNumber"] = r.uniqueID;
    out["version"] = r.version;
    out["inputs"] = r.numInputs;
    out["outputs"] = r.numOutputs;
    out["flags"] = report.flags;
    out["initialDelay"] = r.initialDelay;
    out["currentProgram"] = report.currentProgram;
    // Set as an array beforehand, so that an effect without programs gives [] and not null. The
    // same goes for the parameters below.
    out["programs"] = nlohmann::ordered_json::array();
    for (std::size_t p = 0; p < report.programNames.size(); ++p) {
        out["programs"].push_back({{"index", p}, {"name", report.programNames[p]}});
    }
    out["parameters"] = nlohmann::ordered_json::array();
    for (const ParameterRow& p : report.parameters) {
        nlohmann::ordered_json row = {{"index", p.index},
                                      {"name", p.name},
                                      {"value", jsonNumber(p.value)},
                                      {"display", p.display},
                                      {"label", p.label}};
        // The key is left out, not null, for a parameter without facts, so a script has to test
        // whether it is there.
        if (p.facts != nullptr) {
            row["lv2Port"] = {{"symbol", p.facts->symbol},
                              {"unit", p.facts->unit},
                              {"minimum", p.facts->minimum},
                              {"maximum", p.facts->maximum},
                              {"default", p.facts->defaultUnits}};
        }
        out["parameters"].push_back(std::move(row));
    }
    // Paths are UTF-8 as the system gives them; a plug-in's texts have no stated encoding, so
    // bytes that are not UTF-8 become U+FFFD rather than invalid JSON.
    const std::string text = out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(to, "%s\n", text.c_str());
}

// What the command line fills for this command; addInfoCommand binds the options to these fields.
struct InfoOptions {
    bool json = false;
    EffectSettings settings;
};

// Refuses conflicting uses of the standard streams before the plug-in is loaded, then applies the
// settings, saves presets and reports, in that order.
int runInfo(const InfoOptions& options) {
    const EffectSettings& settings = options.settings;
    // A preset written to standard output keeps it to itself: the table (or the JSON) goes to
    // standard error. Two presets there would be one stream of both.
    const bool presetOnStandardOutput =
        isStandardStream(settings.savePresetPath) || isStandardStream(settings.saveBankPath);
    if (isStandardStream(settings.savePresetPath) && isStandardStream(settings.saveBankPath)) {
        throw usageError(
            "- (--save-bank): is also --save-preset; each output needs a name of its "
            "own");
    }
    if (isStandardStream(settings.presetPath) && isStandardStream(settings.bankPath)) {
        throw usageError(
            "- (--preset): standard input is read by --bank already; give one of "
            "them a file");
    }
    std::FILE* out = presetOnStandardOutput ? stderr : stdout;
    // Any effect's record can be shown, a mono one's too: the tool renders only stereo ones.
    EffectSession session(loadPlugin(resolvedPluginPath(settings)), false);
    // Settings come first, so that both the saved presets and the report show their effect. Saving
    // comes before the report, so an exception while saving leaves nothing printed.
    applySettings(session, settings);
    saveRequestedPresets(session, settings);
    const Report report = gather(session);
    if (options.json) {
        printJson(out, report);
    } else {
        printTable(out, report);
    }
    return kExitOk;
}

}  // namespace

Command addInfoCommand(CLI::App& app) {
    // Shared with the lambda below because CLI11 writes into these fields after this function has
    // returned; the Command's `run` keeps them alive.
    auto options = std::make_shared<InfoOptions>();
    CLI::App* info = app.add_subcommand(
        "info", "Show the effect's record, programs and parameters (after any settings given)");
    info->add_flag("--json", options->json, "Print JSON for scripts");
    addEffectOptions(*info, options->settings);
    return Command{info, [options] { return runInfo(*options); }};
}

}  // namespace envcli
