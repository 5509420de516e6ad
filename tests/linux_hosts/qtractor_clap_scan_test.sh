#!/usr/bin/env bash
# Qtractor's plug-in scanner (qtractor_plugin_scan, which Qtractor runs on each file it finds in
# its CLAP path) lists the CLAP plug-in: one plug-in, named, with one stereo input and output, the
# parameters that envfilter reads from the VST library's record and the bypass, no MIDI, with its
# extensions, real-time capable.
#
#   qtractor_clap_scan_test.sh SCANNER PLUGIN.clap ENVFILTER
set -euo pipefail
scanner="$1" plugin="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")" envfilter="$3"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The scanner reads "TYPE:PATH" lines and answers one line per plug-in:
# TYPE|NAME|AUDIO IN:OUT|MIDI IN:OUT|PARAMETERS IN:OUT|FLAGS|PATH|INDEX|UNIQUE ID
# (for CLAP, the unique id is Qtractor's own hash of the plug-in's id). In a home of its own, so
# that nothing it may keep lands in the user's.
home="$(mktemp -d "${TMPDIR:-/tmp}/envfilter-qtractor.XXXXXX")"
trap 'rm -rf "$home"' EXIT
listing="$(echo "CLAP:$plugin" | HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen timeout 60 "$scanner" 2>&1)" ||
    fail "the scanner failed: $listing"
echo "$listing"

parameters="$("$envfilter" info | awk '$1 == "parameters" { print $2 }')"
[ -n "$parameters" ] || fail "envfilter info gives no parameter count"
expected="CLAP|EnvelopeFilter|2:2|0:0|$((parameters + 1)):0|EXT,RT|$plugin|0|0x"
[[ "$listing" == "$expected"* ]] && [[ "$listing" =~ \|0x[0-9a-f]+$ ]] || fail "the scanner lists:
$listing
expected (and an id):
${expected}..."
echo "PASS: Qtractor's scanner lists the CLAP EnvelopeFilter: 2 inputs, 2 outputs, $parameters parameters and the bypass"
