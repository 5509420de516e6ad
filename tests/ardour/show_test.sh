#!/usr/bin/env bash
# What a user sees of the plug-in in Ardour: its name, its six parameters by name with their
# range and default values, and its four programs.
#
#   show_test.sh PLUGIN.so               the plug-in alone on a VST path of the test's own
#   show_test.sh --installed PLUGIN.so   the plug-in where it is installed, on Ardour's default path
source "$(dirname "${BASH_SOURCE[0]}")/ardour_host.sh"

if [ "$1" = "--installed" ]; then
    use_installed_plugin "$2"
else
    install_plugin "$1"
fi
scan
session show "$scratch/work" 44100

expected='ardour: plug-in "EnvelopeFilter" by "Unknown", 6 parameters
ardour: parameter 0 "Cutoff" from 0 to 1, now 0.400000006
ardour: parameter 1 "Resonance" from 0 to 1, now 0.5
ardour: parameter 2 "Sense" from 0 to 1, now 0.75
ardour: parameter 3 "Threshold" from 0 to 1, now 0.125
ardour: parameter 4 "Raise time" from 0 to 1, now 0.25
ardour: parameter 5 "Decay time" from 0 to 1, now 0.400000006
ardour: program "Preset 0" (VST:1514294865:0000)
ardour: program "Preset 1" (VST:1514294865:0001)
ardour: program "Preset 2" (VST:1514294865:0002)
ardour: program "Preset 3" (VST:1514294865:0003)
ardour: done'
seen="$(grep '^ardour: ' "$scratch/session.log")"
[ "$seen" = "$expected" ] || fail "Ardour shows something else:
$(diff <(echo "$expected") <(echo "$seen") || true)"
echo "PASS: Ardour shows EnvelopeFilter with six parameters and four programs"
