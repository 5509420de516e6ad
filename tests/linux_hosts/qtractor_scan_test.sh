#!/usr/bin/env bash
# Qtractor's plug-in scanner (qtractor_plugin_scan, which Qtractor runs on each library it finds
# in its VST and CLAP paths) lists the plug-in: one plug-in, named, no MIDI, real-time capable.
# The VST library with the audio inputs and outputs, parameter count and unique id that envfilter
# reads from the same library's record; the CLAP plug-in (PLUGIN.clap) with one stereo input and
# output, the parameters that envfilter reads from the VST library beside it and the bypass, and
# its extensions (the unique id is Qtractor's own hash of the CLAP id).
#
#   qtractor_scan_test.sh SCANNER PLUGIN.so|PLUGIN.clap ENVFILTER
set -euo pipefail
scanner="$1" plugin="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")" envfilter="$3"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
type=VST
[[ "$plugin" == *.clap ]] && type=CLAP

# The scanner reads "TYPE:PATH" lines and answers one line per plug-in:
# TYPE|NAME|AUDIO IN:OUT|MIDI IN:OUT|PARAMETERS IN:OUT|FLAGS|PATH|INDEX|UNIQUE ID
# In a home of its own, so that nothing it may keep (Qt's settings and caches) lands in the user's.
home="$(mktemp -d "${TMPDIR:-/tmp}/envfilter-qtractor.XXXXXX")"
trap 'rm -rf "$home"' EXIT
listing="$(echo "$type:$plugin" | HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen timeout 60 "$scanner" 2>&1)" ||
    fail "the scanner failed: $listing"
echo "$listing"

if [ "$type" = CLAP ]; then
    info="$("$envfilter" info)"
else
    info="$("$envfilter" info --plugin "$plugin")"
fi
field() { awk -v key="$1" '$1 == key { print $2 }' <<<"$info"; }
inputs="$(field inputs)" outputs="$(field outputs)" parameters="$(field parameters)"
if [ "$type" = CLAP ]; then
    expected="CLAP|EnvelopeFilter|2:2|0:0|$((parameters + 1)):0|EXT,RT|$plugin|0|0x"
    [[ "$listing" == "$expected"* && "$listing" =~ \|0x[0-9a-f]+$ ]] || fail "the scanner lists:
$listing
expected, and an id:
$expected..."
    echo "PASS: Qtractor's scanner lists the CLAP EnvelopeFilter: 2 inputs, 2 outputs, $parameters parameters and the bypass"
    exit 0
fi
# "unique id   'ZBNQ' (0x5A424E51)": the number, as the scanner prints it (lower case).
id="$(awk '$1 == "unique" { gsub(/[()]/, "", $4); print tolower($4) }' <<<"$info")"
expected="VST|EnvelopeFilter|$inputs:$outputs|0:0|$parameters:0|RT|$plugin|0|0x${id#0x}"
[ "$listing" = "$expected" ] || fail "the scanner lists:
$listing
expected:
$expected"
echo "PASS: Qtractor's scanner lists EnvelopeFilter: $inputs inputs, $outputs outputs, $parameters parameters, unique id $id"
