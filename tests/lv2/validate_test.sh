#!/usr/bin/env bash
# The bundle's Turtle against the LV2 schemas, what lilv reads of it, and the binary's exports.
#
#   validate_test.sh BUNDLE_DIR ENVFILTER
#
# envfilter info shows the same ports beside the VST parameters: both come from one table.
source "$(dirname "${BASH_SOURCE[0]}")/lv2_tools.sh"
bundle="$(cd "$1" && pwd)"
envfilter="$2"
export LV2_PATH="$(dirname "$bundle")"

echo "--- lv2_validate (sord_validate on the schemas and the bundle)"
lv2_validate "$bundle"/*.ttl >"$scratch/validate.log" 2>&1 || { cat "$scratch/validate.log"; fail "lv2_validate failed"; }
cat "$scratch/validate.log"
# Anything but the closing count (and lilv's note on a schema file it skips) is a finding.
if grep -v -E '^Found 0 errors among [0-9]+ files|^Skipping file .*\.doap\.ttl$' "$scratch/validate.log" | grep -q .; then
    fail "lv2_validate reported more than no errors"
fi
grep -q '^Found 0 errors' "$scratch/validate.log" || fail "lv2_validate did not check"

echo "--- the binary exports lv2_descriptor alone"
exports="$(nm -D --defined-only "$bundle/envelopefilter.so" | awk '{print $3}')"
[ "$exports" = "lv2_descriptor" ] || fail "exports: $exports"

echo "--- lv2info"
lv2info "$uri" >"$scratch/info.txt" 2>"$scratch/info.err" || fail "lv2info: $(cat "$scratch/info.err")"
[ ! -s "$scratch/info.err" ] || fail "lv2info complained: $(cat "$scratch/info.err")"
grep -q 'Optional Features: *http://lv2plug.in/ns/lv2core#hardRTCapable' "$scratch/info.txt" ||
    fail "not hard-RT capable"
# Port, symbol, name, minimum, maximum, default, as lv2info prints them.
expected="0 cutoff Cutoff 0.000000 6000.000000 2400.000000
1 resonance Resonance 0.000000 100.000000 50.000000
2 sense Sense -100.000000 100.000000 50.000000
3 threshold Threshold -60.000000 0.000000 -52.500000
4 raise_time Raise time 1.000000 251.000000 63.500000
5 decay_time Decay time 10.000000 510.000000 210.000000
6 in_left Left in
7 in_right Right in
8 out_left Left out
9 out_right Right out"
shown="$(awk '
    /^\tPort [0-9]+:/ { if (line != "") print line; sub(":", "", $2); line = $2 }
    /^\t\tSymbol:/ { line = line " " $2 }
    /^\t\tName:/ { sub(/^\t\tName: */, ""); line = line " " $0 }
    /^\t\t(Minimum|Maximum|Default):/ { line = line " " $2 }
    END { print line }' "$scratch/info.txt")"
[ "$shown" = "$expected" ] || fail "lv2info shows other ports:
$shown"
for port in 6 7; do grep -A2 "Port $port:" "$scratch/info.txt" | grep -q 'lv2core#AudioPort' || fail "port $port is no audio port"; done
grep -A3 "Port 6:" "$scratch/info.txt" | grep -q 'lv2core#InputPort' || fail "port 6 is no input"
grep -A3 "Port 8:" "$scratch/info.txt" | grep -q 'lv2core#OutputPort' || fail "port 8 is no output"

echo "--- units (lv2info does not print them; the description read as triples by sordi)"
sordi -o ntriples "$bundle/envelopefilter.ttl" 2>/dev/null >"$scratch/triples.nt"
units="$(awk '
    $2 == "<http://lv2plug.in/ns/lv2core#symbol>" { symbol[$1] = $3 }
    $2 == "<http://lv2plug.in/ns/extensions/units#unit>" { unit[$1] = $3 }
    END { for (port in unit) print symbol[port], unit[port] }' "$scratch/triples.nt" | sort)"
expected_units="\"cutoff\" <http://lv2plug.in/ns/extensions/units#hz>
\"decay_time\" <http://lv2plug.in/ns/extensions/units#ms>
\"raise_time\" <http://lv2plug.in/ns/extensions/units#ms>
\"resonance\" <http://lv2plug.in/ns/extensions/units#pc>
\"sense\" <http://lv2plug.in/ns/extensions/units#pc>
\"threshold\" <http://lv2plug.in/ns/extensions/units#db>"
[ "$units" = "$expected_units" ] || fail "units:
$units"
echo "--- envfilter info"
"$envfilter" info >"$scratch/envfilter-info.txt"
for port in "cutoff 0..6000 Hz" "resonance 0..100 %" "sense -100..100 %" "threshold -60..0 dB" \
    "raise_time 1..251 ms" "decay_time 10..510 ms"; do
    grep -q " $port\$" "$scratch/envfilter-info.txt" || fail "envfilter info does not show the port $port"
done
echo "PASS: the bundle validates; lv2info shows the ports, ranges and defaults; the units are there"
