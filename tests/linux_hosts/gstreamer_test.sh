#!/usr/bin/env bash
# GStreamer's LV2 bridge (gst-plugins-bad) takes the plug-in as one stereo filter element, with
# a property for each control port (name, range and default as the bundle gives them), and its
# WAV-to-WAV renders (filesrc ! wavparse ! ... ! wavenc) at several buffer sizes and rates, and
# of a mono file, equal envfilter's render at the same block size bit for bit.
#
#   gstreamer_test.sh LV2_DIR ENVFILTER PLUGIN.so TEST_SIGNAL
source "$(dirname "${BASH_SOURCE[0]}")/../lv2/lv2_tools.sh"
export LV2_PATH="$(cd "$1" && pwd)"
envfilter="$2" plugin="$3" test_signal="$4"
# A registry of the test's own: the bridge lists the plug-ins of LV2_PATH when it is made.
export GST_REGISTRY="$scratch/registry.bin"
# The bridge names an element after its URI, each character other than a letter, digit, '-' or
# '+' made '-'.
element="${uri//[^A-Za-z0-9+-]/-}"

echo "--- gst-inspect-1.0 lists the element"
# The bridge takes a plug-in of one audio input and one output, a port group counting as one.
gst-inspect-1.0 "$element" >"$scratch/inspect.txt" 2>&1 ||
    fail "gst-inspect-1.0 does not list $element: $(cat "$scratch/inspect.txt")"
grep -q -- '+----GstAudioFilter' "$scratch/inspect.txt" || fail "$element is no audio filter"
[ "$(grep -c 'channels: 2' "$scratch/inspect.txt")" -eq 2 ] || fail "the pads are not stereo"

# symbol minimum maximum default of each control port with a default (the meters, outputs, have
# none; the bypass, lv2:enabled, GStreamer shows as an integer property), as lilv reads the
# bundle, and the same of each writable, controllable float property, as GStreamer shows it (its
# names have '-' for '_'; the meters it shows read-only).
lv2info "$uri" | awk '
    /^\tPort [0-9]+:/ { port = 1; control = 0 }
    /^\t\tType:.*lv2core#ControlPort/ { control = 1 }
    /Designation:.*lv2core#enabled/ { control = 0 }
    /^\t\tSymbol:/ { symbol = $2; gsub("_", "-", symbol) }
    /^\t\tMinimum:/ { minimum = $2 }
    /^\t\tMaximum:/ { maximum = $2 }
    /^\t\tDefault:/ { if (control) printf "%s %g %g %g\n", symbol, minimum, maximum, $2 }' \
    | sort >"$scratch/ports.txt"
awk '
    /^  [a-z-]+ +: / { name = $1 }
    /flags:.*writable.*controllable/ { controllable = name }
    /Float\. Range:/ && controllable == name { printf "%s %g %g %g\n", name, $3, $5, $7 }' \
    "$scratch/inspect.txt" | sort >"$scratch/properties.txt"
[ -s "$scratch/ports.txt" ] || fail "lv2info shows no control ports"
count="$("$envfilter" info --plugin "$plugin" | awk '$1 == "parameters" { print $2 }')"
[ "$(wc -l <"$scratch/ports.txt")" -eq "$count" ] || fail "lv2info shows other than $count control ports"
diff "$scratch/ports.txt" "$scratch/properties.txt" ||
    fail "GStreamer's properties (right) are not the control ports (left)"
echo "the $count properties:"
cat "$scratch/properties.txt"

# gst_render IN.wav OUT.wav FRAMES CHANNELS [PROPERTY=VALUE...]: through the element in buffers
# of FRAMES frames (the last one shorter), converted to stereo for it (a mono file copied to both
# channels) and back to CHANNELS: for one, its left channel (audioconvert's own down-mix halves
# each channel first, which changes values near the smallest normal float).
gst_render() {
    local in="$1" out="$2" frames="$3" channels="$4" rate back=()
    shift 4
    rate="$(soxi -V1 -r "$in")"
    [ "$channels" -eq 2 ] || back=(mix-matrix="<<(float)1.0, (float)0.0>>")
    gst-launch-1.0 -q filesrc location="$in" ! wavparse ! \
        audiobuffersplit output-buffer-duration="$frames/$rate" ! audioconvert ! \
        audio/x-raw,channels=2 ! "$element" "$@" ! audioconvert "${back[@]}" ! \
        "audio/x-raw,channels=$channels" ! wavenc ! filesink location="$out" \
        >"$scratch/gst.log" 2>&1 || fail "gst-launch-1.0: $(cat "$scratch/gst.log")"
}

checked=0
# rate; buffer frames; setting; channels.
for run in "44100 64 odd 2" "48000 333 bright 2" "48000 1920 defaults 2" "96000 4096 dark 2" \
    "48000 1920 odd 1"; do
    read -r rate frames name channels <<<"$run"
    setting "$name"
    "$test_signal" "$scratch/stereo.wav" "$rate" 0.1 >/dev/null
    input="$scratch/stereo.wav"
    if [ "$channels" -eq 1 ]; then
        input="$scratch/mono.wav"
        # The left channel, exactly (1 × left + 0 × right).
        gst-launch-1.0 -q filesrc location="$scratch/stereo.wav" ! wavparse ! \
            audioconvert mix-matrix="<<(float)1.0, (float)0.0>>" ! audio/x-raw,channels=1 ! wavenc ! \
            filesink location="$input" >"$scratch/gst.log" 2>&1 || fail "mono file: $(cat "$scratch/gst.log")"
    fi
    properties=()
    for port in $ports; do properties+=("${port%%=*}=${port#*=}"); done
    gst_render "$input" "$scratch/gst.wav" "$frames" "$channels" "${properties[@]//_/-}"
    "$envfilter" render "$input" "$scratch/vst.wav" --block "$frames" --plugin "$plugin" --quiet \
        "${vst_args[@]}"
    same_samples "$scratch/gst.wav" "$scratch/vst.wav" ||
        fail "$name, $rate Hz, $channels channels, buffers of $frames: GStreamer differs from envfilter"
    echo "same: $name, $rate Hz, $channels channels, GStreamer buffers and envfilter blocks of $frames"
    checked=$((checked + 1))
done
echo "PASS: GStreamer lists the element with its $count properties; $checked renders equal envfilter's bit for bit"
