#!/usr/bin/env bash
# A stereo file rendered through the plug-in inside an Ardour session agrees with envfilter's
# render of the same file with the same settings.
#
#   render_test.sh PLUGIN.so ENVFILTER TEST_SIGNAL COMPARE_RENDERS
#
# The session runs at the file's rate, 48 kHz, not the plug-in's initial 44.1 kHz. Four of the
# parameters are set through Ardour's plug-in controls, to values that a decimal text and a
# double both carry exactly. Ardour runs the plug-in on silence already while its transport is
# stopped, and the smoothed cutoff moves from 0 towards the table's first entry meanwhile: the
# file's lead-in of silence is long enough for a fresh render to come to the same value.
source "$(dirname "${BASH_SOURCE[0]}")/ardour_host.sh"

plugin="$1" envfilter="$2" test_signal="$3" compare="$4"
rate=48000
lead_in=0.5
settings=("Cutoff=0.3125" "Resonance=0.8125" "Raise time=0.0625" "Decay time=0.25")

frames="$("$test_signal" "$scratch/input.wav" "$rate" "$lead_in")"
install_plugin "$plugin"
scan
session prepare "$scratch/work" "$scratch/input.wav" "$rate" "$frames"
session render "$scratch/work" "$scratch/ardour.wav" "$frames" "${settings[@]}"

sets=()
for setting in "${settings[@]}"; do sets+=(--set "$setting"); done
"$envfilter" render "$scratch/input.wav" "$scratch/envfilter.wav" "${sets[@]}" --plugin "$plugin" --quiet

"$compare" "$scratch/ardour.wav" "$scratch/envfilter.wav" ||
    fail "Ardour's render and envfilter's differ"
echo "PASS: Ardour's render agrees with envfilter's"
