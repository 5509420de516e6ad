#!/usr/bin/env bash
# ecasound renders a stereo file through the LV2 plug-in (-elv2:URI,VALUE...: the control ports'
# values in units, in port order) at several buffer sizes (-b) and at 48 and 96 kHz, equal to
# envfilter's render at the same block size bit for bit. Given 0 for every parameter, the plug-in
# renders at those values clamped to the ports' ranges.
#
#   ecasound_test.sh LV2_DIR ENVFILTER PLUGIN.so TEST_SIGNAL
source "$(dirname "${BASH_SOURCE[0]}")/../lv2/lv2_tools.sh"
export LV2_PATH="$(cd "$1" && pwd)"
envfilter="$2" plugin="$3" test_signal="$4"

# symbol minimum maximum of each parameter's control port, in port order (ecasound takes the
# input controls' values by position; the parameters come first, each at its index, then the
# bypass, lv2:enabled, which every run gives 1 last; the meters are outputs).
lv2info "$uri" | awk '
    /^\tPort [0-9]+:/ { control = 0 }
    /^\t\tType:.*lv2core#ControlPort/ { control = 1 }
    /lv2core#OutputPort|Designation:.*lv2core#enabled/ { control = 0 }
    /^\t\tSymbol:/ { symbol = $2 }
    /^\t\tMinimum:/ { minimum = $2 }
    /^\t\tMaximum:/ { if (control) print symbol, minimum, $2 }' >"$scratch/ports.txt"
symbols=($(awk '{ print $1 }' "$scratch/ports.txt"))
[ ${#symbols[@]} -gt 0 ] || fail "lv2info shows no control ports"

checked=0
# rate; buffer frames (-b); setting ("zeros": 0 for every parameter).
for run in "48000 64 odd" "48000 333 bright" "48000 4096 dark" "96000 333 odd" "96000 4096 bright" \
    "48000 333 zeros"; do
    read -r rate frames name <<<"$run"
    "$test_signal" "$scratch/input.wav" "$rate" 0.1 >/dev/null
    effect="-elv2:$uri"
    if [ "$name" = zeros ]; then
        # Each port's 0 clamped to its range, as the 0..1 value along the range.
        vst_args=($(awk '{
            units = 0 < $2 ? $2 : 0 > $3 ? $3 : 0
            printf "--set %d=%.17g\n", NR - 1, (units - $2) / ($3 - $2) }' "$scratch/ports.txt"))
    else
        setting "$name"
        declare -A units=()
        for port in $ports; do units[${port%%=*}]="${port#*=}"; done
        for symbol in "${symbols[@]}"; do
            [ -n "${units[$symbol]:-}" ] || fail "setting $name gives no value for $symbol"
            effect+=",${units[$symbol]}"
        done
        unset units
    fi
    if [ "$name" = zeros ]; then
        effect+="$(awk '{ printf ",0" }' "$scratch/ports.txt")"
    fi
    effect+=",1"  # enabled
    rm -f "$scratch/ecasound.wav"  # ecasound would keep an existing file's format
    ecasound -q -f:f32_le,2,"$rate" -b:"$frames" -i "$scratch/input.wav" -o "$scratch/ecasound.wav" \
        "$effect" >"$scratch/ecasound.log" 2>&1 || fail "ecasound: $(cat "$scratch/ecasound.log")"
    "$envfilter" render "$scratch/input.wav" "$scratch/vst.wav" --block "$frames" --plugin "$plugin" \
        --quiet "${vst_args[@]}"
    same_samples "$scratch/ecasound.wav" "$scratch/vst.wav" ||
        fail "$name, $rate Hz, -b $frames: ecasound differs from envfilter"
    echo "same: $name, $rate Hz, ecasound -b $frames and envfilter --block $frames"
    checked=$((checked + 1))
done
echo "PASS: $checked renders through ecasound equal envfilter's bit for bit"
