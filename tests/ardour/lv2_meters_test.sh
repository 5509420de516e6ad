#!/usr/bin/env bash
# Ardour shows the LV2 plug-in's bypass as the insert's enabled switch and reads its two meters as
# they move with the input: a file of full-scale square wave played in real time through the
# plug-in in an Ardour session (Cutoff 1875 Hz, Decay time 10 ms, the other controls at their
# defaults), the meters read through Ardour's Lua API at each stage of ardour_session.lua's
# "meters" (each reading once the meters have settled).
#
#   lv2_meters_test.sh LV2_DIR
#
# Stopped, the plug-in runs on silence: the level meter's minimum, and the Cutoff control's value.
# Playing: every sample at full scale, the level's highest step, 20·log10(127/256) = -6.09 dB,
# and with the defaults' threshold and sense the cutoff table wide open: a quarter of the rate,
# 12000 Hz. Ardour's own bypass switch sets the enabled control to 0 and leaves the insert active
# and in place; the plug-in keeps running while bypassed (its meters fall back to silence's once
# the transport stops), and switching back sets the control to 1.
source "$(dirname "${BASH_SOURCE[0]}")/ardour_host.sh"

export LV2_PATH="$(cd "$1" && pwd)"
export ENVFILTER_ARDOUR_FORMAT=lv2
rate=48000
seconds=8
frames=$((rate * seconds))

sox -V1 -n -r "$rate" -c 2 -e float -b 32 "$scratch/square.wav" synth "$seconds" square 110
session prepare "$scratch/work" "$scratch/square.wav" "$rate" "$frames"
session meters "$scratch/work" "Cutoff=1875" "Decay time=10"

# Each stage: level from, to (dB); cutoff from, to (Hz); enabled; the control's value.
expected="stopped -60 -60 1870 1880 true 1
playing -6.1 -6.08 11990 12000 true 1
bypassed -6.1 -6.08 11990 12000 false 0
bypassed-stopped -60 -60 1870 1880 false 0
enabled -60 -60 1870 1880 true 1"
readings="$(sed -n 's/^ardour: meters \([a-z-]*\): level \(.*\) dB, cutoff \(.*\) Hz, enabled \([a-z]*\), control \(.*\), active true, inserted true$/\1 \2 \3 \4 \5/p' \
    "$scratch/session.log")"
[ "$(cut -d' ' -f1 <<<"$readings" | tr '\n' ' ')" = "$(cut -d' ' -f1 <<<"$expected" | tr '\n' ' ')" ] ||
    fail "Ardour did not read the meters at every stage with the insert active and in place:
$(grep '^ardour: meters' "$scratch/session.log")"
paste -d' ' <(echo "$expected") <(echo "$readings") | awk '
    $9 < $2 || $9 > $3 || $10 < $4 || $10 > $5 || $11 != $6 || $12 != $7 { bad = 1; print "  " $0 }
    END { exit bad }' >&2 ||
    fail "Ardour read other meters or switches than expected (stage, level, cutoff, enabled, control; Ardour's after)"
grep -qx 'ardour: meters control-0: enabled false' "$scratch/session.log" ||
    fail "Ardour does not count the plug-in disabled with its enabled control at 0"
echo "PASS: Ardour reads the LV2 plug-in's meters as they follow the input, and drives its bypass"
