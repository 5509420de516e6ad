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

"$test_signal" "$scratch/input.wav" 48000 0.1 >/dev/null

# name; port values (symbol=units); the same settings as 0..1 values (name=value).
settings=(
    "defaults||"
    "bright|cutoff=4500 resonance=90 sense=100 threshold=-30 raise_time=1 decay_time=10|cutoff=0.75 resonance=0.899999976 sense=1 threshold=0.5 raise-time=0 decay-time=0"
    "dark|cutoff=300 resonance=25 sense=-50 threshold=-15 raise_time=251 decay_time=510|cutoff=0.0500000007 resonance=0.25 sense=0.25 threshold=0.75 raise-time=1 decay-time=1"
    "odd|cutoff=1000 resonance=33.3 sense=12.5 threshold=-45.1 raise_time=16.625 decay_time=135.5|cutoff=0.166666672 resonance=0.333000004 sense=0.5625 threshold=0.248333365 raise-time=0.0625 decay-time=0.250999987"
    "clamped|cutoff=-5 resonance=1000 threshold=6 decay_time=9999|cutoff=0 resonance=1 threshold=1 decay-time=1"
)

checked=0
for entry in "${settings[@]}"; do
    IFS='|' read -r name ports values <<<"$entry"
    file_args=() apply_args=() vst_args=()
    for port in $ports; do
        file_args+=(-p "${port%%=*}:${port#*=}")
        apply_args+=(-c "${port%%=*}" "${port#*=}")
    done
    for value in $values; do vst_args+=(--set "$value"); done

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
