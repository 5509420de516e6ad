// Writes the LV2 bundle's description from the parameter facts, at build time:
//
//   envfilter_ttl_writer BUNDLE_DIR BINARY_NAME MINOR MICRO
//
// manifest.ttl names the plug-in, its binary and its description; envelopefilter.ttl gives its
// ports (a control for each parameter with its unit, range and default, then the audio ports,
// then the bypass, lv2:designation lv2:enabled, and the meters, output controls with their
// parameter's unit and their range),
// the two stereo port groups (the plug-in's main input and main output, each port in its
// channel's role), its class, version and real-time capability. No lv2:inPlaceBroken: the engine
// reads every input sample of a frame before it writes that frame's outputs, so any input may
// share a buffer with any output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "effect/parameter_facts.h"
#include "lv2/plugin_uri.h"
#include "lv2/ports.h"

namespace {

// A Turtle decimal: the fewest decimals (at least one) that read back as the same double.
std::string decimal(double value) {
    char text[64];
    for (int decimals = 1; decimals <= 17; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    return text;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

const char* kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

std::string manifest(const std::string& binary) {
    return std::string(kPrefixes) +
           "<" ENVFILTER_LV2_URI
           ">\n"
           "    a lv2:Plugin ;\n"
           "    lv2:binary <" +
           binary +
           "> ;\n"
           "    rdfs:seeAlso <envelopefilter.ttl> .\n";
}

// A group's URI: the plug-in's, with the group's symbol as fragment.
std::string groupUri(const envlv2::PortGroupFacts& group) {
    return std::string("<" ENVFILTER_LV2_URI "#") + group.symbol + ">";
}

std::string groupDescription(const envlv2::PortGroupFacts& group, const char* direction) {
    return "\n" + groupUri(group) +
           "\n"
           "    a pg:" +
           direction +
           "Group, pg:StereoGroup ;\n"
           "    lv2:symbol \"" +
           group.symbol +
           "\" ;\n"
           "    rdfs:label \"" +
           group.name + "\" .\n";
}

std::string description(const std::string& minor, const std::string& micro) {
    std::string text =
        std::string(kPrefixes) +
        "<" ENVFILTER_LV2_URI
        ">\n"
        "    a lv2:Plugin, lv2:LowpassPlugin, doap:Project ;\n"
        "    doap:name \"EnvelopeFilter\" ;\n"
        "    doap:maintainer [ foaf:name \"EnvelopeFilter\" ] ;\n"
        "    rdfs:comment \"An envelope-controlled resonant low-pass filter: the louder input "
        "picks a cutoff, the cutoff glides towards it with separate raise and decay times, and "
        "each channel runs through a four-stage resonant low-pass filter.\" ;\n"
        "    lv2:minorVersion " +
        minor +
        " ;\n"
        "    lv2:microVersion " +
        micro +
        " ;\n"
        "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        "    pg:mainInput " +
        groupUri(envlv2::kInputGroup) +
        " ;\n"
        "    pg:mainOutput " +
        groupUri(envlv2::kOutputGroup) +
        " ;\n"
        "    lv2:port";
    const char* separator = " [\n";
    for (const ParameterFacts& facts : kParameterFacts) {
        text += separator;
        text +=
            "        a lv2:InputPort, lv2:ControlPort ;\n"
            "        lv2:index " +
            std::to_string(facts.index) +
            " ;\n"
            "        lv2:symbol \"" +
            facts.symbol +
            "\" ;\n"
            "        lv2:name \"" +
            facts.name +
            "\" ;\n"
            "        lv2:default " +
            decimal(facts.defaultUnits) +
            " ;\n"
            "        lv2:minimum " +
            decimal(facts.minimum) +
            " ;\n"
            "        lv2:maximum " +
            decimal(facts.maximum) +
            " ;\n"
            "        units:unit units:" +
            facts.unit +
            "\n"
            "    ]";
        separator = ", [\n";
    }
    for (const envlv2::AudioPortFacts& port : envlv2::kAudioPorts) {
        const envlv2::PortGroupFacts& group =
            port.input ? envlv2::kInputGroup : envlv2::kOutputGroup;
        text += separator;
        text += std::string("        a lv2:AudioPort, ") +
                (port.input ? "lv2:InputPort" : "lv2:OutputPort") +
                " ;\n"
                "        lv2:index " +
                std::to_string(port.index) +
                " ;\n"
                "        lv2:symbol \"" +
                port.symbol +
                "\" ;\n"
                "        lv2:name \"" +
                port.name +
                "\" ;\n"
                "        pg:group " +
                groupUri(group) +
                " ;\n"
                "        lv2:designation pg:" +
                port.channel +
                "\n"
                "    ]";
    }
    text += separator;
    text +=
        "        a lv2:InputPort, lv2:ControlPort ;\n"
        "        lv2:index " +
        std::to_string(envlv2::kEnabledPort.index) +
        " ;\n"
        "        lv2:symbol \"" +
        envlv2::kEnabledPort.symbol +
        "\" ;\n"
        "        lv2:name \"" +
        envlv2::kEnabledPort.name +
        "\" ;\n"
        "        lv2:designation lv2:enabled ;\n"
        // An integer, not lv2:toggled: GStreamer's bridge makes a toggled port a boolean
        // property whose default is false, which would bypass the effect there.
        "        lv2:portProperty lv2:integer ;\n"
        "        lv2:default 1 ;\n"
        "        lv2:minimum 0 ;\n"
        "        lv2:maximum 1\n"
        "    ]";
    for (const envlv2::MeterFacts& meter : envlv2::kMeters) {
        text += separator;
        text += std::string("        a lv2:OutputPort, lv2:ControlPort ;\n") +
                "        lv2:index " + std::to_string(meter.index) +
                " ;\n"
                "        lv2:symbol \"" +
                meter.symbol +
                "\" ;\n"
                "        lv2:name \"" +
                meter.name +
                "\" ;\n"
                "        lv2:minimum " +
                decimal(meter.minimum) +
                " ;\n"
                "        lv2:maximum " +
                decimal(meter.maximum) +
                " ;\n"
                "        units:unit units:" +
                kParameterFacts[meter.unitsOf].unit +
                "\n"
                "    ]";
    }
    return text + " .\n" + groupDescription(envlv2::kInputGroup, "Input") +
           groupDescription(envlv2::kOutputGroup, "Output");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s BUNDLE_DIR BINARY_NAME MINOR MICRO\n", argv[0]);
        return 2;
    }
    const std::string bundle = argv[1];
    const bool ok = writeFile(bundle + "/manifest.ttl", manifest(argv[2])) &&
                    writeFile(bundle + "/envelopefilter.ttl", description(argv[3], argv[4]));
    return ok ? 0 : 1;
}
