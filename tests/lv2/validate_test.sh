#!/usr/bin/env bash
# The bundle's Turtle against the LV2 schemas, what lilv reads of it, and the binary's exports.
#
#   validate_test.sh BUNDLE_DIR ENVFILTER
#
# What lilv reads of the ports is what envfilter info --json shows beside the VST parameters: both
# come from one table.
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
# Port, symbol, name, minimum, maximum, default, as lv2info prints them: the controls as envfilter
# info gives them (its JSON, one key a line), then the audio ports after them.
"$envfilter" info --json >"$scratch/info.json"
controls="$(awk -F': ' '
    { value = $2; gsub(/^"|",?$|,$/, "", value) }
    /^      "index":/ { port = value }
    /^      "name":/ { name = value }
    /^        "symbol":/ { symbol = value }
    /^        "minimum":/ { minimum = value }
    /^        "maximum":/ { maximum = value }
    /^        "default":/ { printf "%s %s %s %f %f %f\n", port, symbol, name, minimum, maximum, value }' \
    "$scratch/info.json")"
count="$(grep -c . <<<"$controls")"
[ "$count" -gt 0 ] || fail "envfilter info --json gave no parameters"
expected="$controls
$count in_left Left in
$((count + 1)) in_right Right in
$((count + 2)) out_left Left out
$((count + 3)) out_right Right out
$((count + 4)) enabled Enabled 0.000000 1.000000 1.000000
$((count + 5)) input_level Input level -60.000000 0.000000
$((count + 6)) cutoff_now Cutoff now 0.000000 24000.000000"
shown="$(awk '
    /^\tPort [0-9]+:/ { if (line != "") print line; sub(":", "", $2); line = $2 }
    /^\t\tSymbol:/ { line = line " " $2 }
    /^\t\tName:/ { sub(/^\t\tName: */, ""); line = line " " $0 }
    /^\t\t(Minimum|Maximum|Default):/ { line = line " " $2 }
    END { print line }' "$scratch/info.txt")"
[ "$shown" = "$expected" ] || fail "lv2info shows other ports:
$shown"
for port in $count $((count + 1)); do grep -A2 "Port $port:" "$scratch/info.txt" | grep -q 'lv2core#AudioPort' || fail "port $port is no audio port"; done
grep -A3 "Port $count:" "$scratch/info.txt" | grep -q 'lv2core#InputPort' || fail "port $count is no input"
grep -A3 "Port $((count + 2)):" "$scratch/info.txt" | grep -q 'lv2core#OutputPort' || fail "port $((count + 2)) is no output"
# The bypass a host drives, and the meters: output controls.
grep -A6 "Port $((count + 4)):" "$scratch/info.txt" | grep -q 'Designation: *http://lv2plug.in/ns/lv2core#enabled' ||
    fail "port $((count + 4)) is not the bypass (lv2:enabled)"
for port in $((count + 5)) $((count + 6)); do
    grep -A3 "Port $port:" "$scratch/info.txt" | grep -q 'lv2core#ControlPort' || fail "port $port is no control"
    grep -A3 "Port $port:" "$scratch/info.txt" | grep -q 'lv2core#OutputPort' || fail "port $port is no output"
done

echo "--- units (lv2info does not print them; the description read as triples by sordi)"
sordi -o ntriples "$bundle/envelopefilter.ttl" 2>/dev/null >"$scratch/triples.nt"
units="$(awk '
    $2 == "<http://lv2plug.in/ns/lv2core#symbol>" { symbol[$1] = $3 }
    $2 == "<http://lv2plug.in/ns/extensions/units#unit>" { unit[$1] = $3 }
    END { for (port in unit) print symbol[port], unit[port] }' "$scratch/triples.nt" | sort)"
expected_units="$({ awk -F': ' '
    { value = $2; gsub(/^"|",?$|,$/, "", value) }
    /^        "symbol":/ { symbol = value }
    /^        "unit":/ { print "\"" symbol "\" <http://lv2plug.in/ns/extensions/units#" value ">" }' \
    "$scratch/info.json"
    # The meters read in the Threshold's and the Cutoff's units.
    echo '"input_level" <http://lv2plug.in/ns/extensions/units#db>'
    echo '"cutoff_now" <http://lv2plug.in/ns/extensions/units#hz>'; } | sort)"
[ "$units" = "$expected_units" ] || fail "units:
$units"
echo "PASS: the bundle validates; lv2info shows the ports, ranges, defaults and units envfilter info gives, then the bypass and the meters"
