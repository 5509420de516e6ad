#!/usr/bin/env bash
# A stereo file rendered through the LV2 plug-in by Debian's lv2file (at a block size) and
# lilv's lv2apply (one frame per call) equals envfilter's render of the same file through the
# VST library at the same block size, bit for bit: the port values in units on one side, the
# 0..1 values of the same settings on the other.
#
#   render_test.sh LV2_DIR ENVFILTER PLUGIN.so TEST_SIGNAL
source "$(dirname "${BASH_SOURCE[0]}")/lv2_tools.sh"
export LV2_PATH="$(cd "$1" && pwd)"
envfilter="$2" plugin="$3" test_signal="$4"

check_full_settings "$envfilter" "$plugin"
"$test_signal" "$scratch/input.wav" 48000 0.1 >/dev/null

checked=0
for entry in "${lv2_settings[@]}"; do
    name="${entry%%|*}"
    setting "$name"
    file_args=() apply_args=()
    for port in $ports; do
        file_args+=(-p "${port%%=*}:${port#*=}")
        apply_args+=(-c "${port%%=*}" "${port#*=}")
    done

    for block in 64 512; do
        lv2file -i "$scratch/input.wav" -o "$scratch/lv2file.wav" -b "$block" "${file_args[@]}" "$uri" \
            >"$scratch/lv2file.log" 2>&1 || fail "lv2file: $(cat "$scratch/lv2file.log")"
        "$envfilter" render "$scratch/input.wav" "$scratch/vst.wav" --block "$block" \
            --plugin "$plugin" --quiet "${vst_args[@]}"
        same_samples "$scratch/lv2file.wav" "$scratch/vst.wav" || fail "$name, block $block: lv2file differs from envfilter"
        echo "same: $name, lv2file and envfilter at block $block"
        checked=$((checked + 1))
    done

    lv2apply -i "$scratch/input.wav" -o "$scratch/lv2apply.wav" "${apply_args[@]}" "$uri" \
        >"$scratch/lv2apply.log" 2>&1 || fail "lv2apply: $(cat "$scratch/lv2apply.log")"
    "$envfilter" render "$scratch/input.wav" "$scratch/vst.wav" --block 1 \
        --plugin "$plugin" --quiet "${vst_args[@]}"
    same_samples "$scratch/lv2apply.wav" "$scratch/vst.wav" || fail "$name: lv2apply differs from envfilter"
    echo "same: $name, lv2apply and envfilter at block 1"
    checked=$((checked + 1))
done

# The settings make a difference: the renders are not all the same sound.
"$envfilter" render "$scratch/input.wav" "$scratch/default.wav" --plugin "$plugin" --quiet
same_samples "$scratch/default.wav" "$scratch/vst.wav" >/dev/null && fail "the clamped setting renders as the defaults"
echo "PASS: $checked renders through lv2file and lv2apply equal envfilter's bit for bit"
