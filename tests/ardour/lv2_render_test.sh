#!/usr/bin/env bash
# A stereo file rendered through the LV2 plug-in inside an Ardour session equals envfilter's
# render of the same file through the VST library with the same settings, bit for bit: the
# controls set in Ardour in units, the 0..1 values of the same settings given to envfilter. With
# its enabled control at 0 as well, the render is the file itself, bit for bit.
#
#   lv2_render_test.sh LV2_DIR PLUGIN.so ENVFILTER TEST_SIGNAL COMPARE_RENDERS
#
# As in render_test.sh: the session runs at 48 kHz, and the file's lead-in of silence covers
# the time Ardour runs the plug-in on silence before the export.
source "$(dirname "${BASH_SOURCE[0]}")/ardour_host.sh"

export LV2_PATH="$(cd "$1" && pwd)"
plugin="$2" envfilter="$3" test_signal="$4" compare="$5"
export ENVFILTER_ARDOUR_FORMAT=lv2
rate=48000
lead_in=0.5
settings=("Cutoff=1875" "Resonance=81.25" "Raise time=16.625" "Decay time=135")
values=(--set cutoff=0.3125 --set resonance=0.8125 --set "raise time=0.0625" --set "decay time=0.25")

frames="$("$test_signal" "$scratch/input.wav" "$rate" "$lead_in")"
session prepare "$scratch/work" "$scratch/input.wav" "$rate" "$frames"
session render "$scratch/work" "$scratch/ardour.wav" "$frames" "${settings[@]}"
grep -q '^ardour: plug-in "EnvelopeFilter"' "$scratch/session.log" || fail "Ardour did not load the LV2 plug-in"

"$envfilter" render "$scratch/input.wav" "$scratch/envfilter.wav" "${values[@]}" --plugin "$plugin" --quiet

"$compare" "$scratch/ardour.wav" "$scratch/envfilter.wav" || fail "Ardour's render and envfilter's differ"
sox -V1 "$scratch/ardour.wav" -t f32 "$scratch/ardour.f32"
sox -V1 "$scratch/envfilter.wav" -t f32 "$scratch/envfilter.f32"
cmp "$scratch/ardour.f32" "$scratch/envfilter.f32" || fail "Ardour's render and envfilter's differ in some bit"

# Inserted bypassed (its enabled control at 0), the plug-in passes the file through untouched.
session render "$scratch/work" "$scratch/bypassed.wav" "$frames" "${settings[@]}" "Enabled=0"
sox -V1 "$scratch/bypassed.wav" -t f32 "$scratch/bypassed.f32"
sox -V1 "$scratch/input.wav" -t f32 "$scratch/input.f32"
cmp "$scratch/bypassed.f32" "$scratch/input.f32" || fail "Ardour's render through the bypassed plug-in is not the input"
echo "PASS: Ardour's render through the LV2 plug-in equals envfilter's, and bypassed the input, bit for bit"
