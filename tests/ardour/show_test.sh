#!/usr/bin/env bash
# What a user sees of the plug-in in Ardour: its name, each parameter by name with its range and
# default value (as envfilter info --json gives them), and its four programs.
#
#   show_test.sh PLUGIN.so ENVFILTER               the plug-in alone on a VST path of the test's own
#   show_test.sh --installed PLUGIN.so ENVFILTER   the plug-in where it is installed, on Ardour's
#                                                  default path
source "$(dirname "${BASH_SOURCE[0]}")/ardour_host.sh"

if [ "$1" = "--installed" ]; then
    plugin="$2" envfilter="$3"
    use_installed_plugin "$plugin"
else
    plugin="$1" envfilter="$2"
    install_plugin "$plugin"
fi
scan
session show "$scratch/work" 44100

# Index, name and default value of each parameter, one a line, from envfilter info's JSON (one key
# a line) and from what Ardour shows; the values agree to a float's precision (Ardour prints 9
# digits, the JSON the shortest text of the float).
"$envfilter" info --plugin "$plugin" --json >"$scratch/info.json"
parameters="$(awk -F': ' '
    { value = $2; gsub(/^"|",?$|,$/, "", value) }
    /^      "index":/ { index_ = value }
    /^      "name":/ { name = value }
    /^      "value":/ { print index_ "\t" name "\t" value }' "$scratch/info.json")"
count="$(grep -c . <<<"$parameters")"
shown="$(sed -n 's/^ardour: parameter \([0-9]*\) "\(.*\)" from 0 to 1, now \(.*\)$/\1\t\2\t\3/p' "$scratch/session.log")"
paste <(echo "$parameters") <(echo "$shown") | awk -F'\t' '
    $1 != $4 || $2 != $5 || ($3 - $6) ^ 2 > 1e-14 * ($3 ^ 2 + 1) { bad = 1; print "  " $0 }
    END { exit bad }' >&2 || fail "Ardour shows other parameters than envfilter info (index, name, value; Ardour's after)"
[ "$(grep -c . <<<"$shown")" = "$count" ] || fail "Ardour shows $(grep -c . <<<"$shown") parameters, envfilter info $count"

expected="ardour: plug-in \"EnvelopeFilter\" by \"Unknown\", $count parameters
ardour: program \"Preset 0\" (VST:1514294865:0000)
ardour: program \"Preset 1\" (VST:1514294865:0001)
ardour: program \"Preset 2\" (VST:1514294865:0002)
ardour: program \"Preset 3\" (VST:1514294865:0003)
ardour: done"
seen="$(grep '^ardour: ' "$scratch/session.log" | grep -v '^ardour: parameter ')"
[ "$seen" = "$expected" ] || fail "Ardour shows something else:
$(diff <(echo "$expected") <(echo "$seen") || true)"
echo "PASS: Ardour shows EnvelopeFilter with its $count parameters and four programs"
