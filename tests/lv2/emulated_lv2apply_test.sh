#!/usr/bin/env bash
# Debian's arm64 lv2apply under qemu-aarch64, hosting the arm64 bundle one frame per call, equals
# envfilter's render on x86-64 through the x86-64 VST library at block 1, bit for bit, for each
# setting of lv2_tools.sh.
#
#   emulated_lv2apply_test.sh LV2APPLY LV2_DIR ENVFILTER PLUGIN.so TEST_SIGNAL
source "$(dirname "${BASH_SOURCE[0]}")/lv2_tools.sh"
lv2apply="$1"
export LV2_PATH="$(cd "$2" && pwd)"
envfilter="$3" plugin="$4" test_signal="$5"

"$test_signal" "$scratch/input.wav" 48000 0.1 >/dev/null

checked=0
for entry in "${lv2_settings[@]}"; do
    name="${entry%%|*}"
    setting "$name"
    apply_args=()
    for port in $ports; do
        apply_args+=(-c "${port%%=*}" "${port#*=}")
    done
    qemu-aarch64 "$lv2apply" -i "$scratch/input.wav" -o "$scratch/lv2apply.wav" "${apply_args[@]}" \
        "$uri" >"$scratch/lv2apply.log" 2>&1 || fail "lv2apply: $(cat "$scratch/lv2apply.log")"
    "$envfilter" render "$scratch/input.wav" "$scratch/vst.wav" --block 1 \
        --plugin "$plugin" --quiet "${vst_args[@]}"
    same_samples "$scratch/lv2apply.wav" "$scratch/vst.wav" ||
        fail "$name: arm64 lv2apply differs from envfilter"
    echo "same: $name, arm64 lv2apply and envfilter on x86-64 at block 1"
    checked=$((checked + 1))
done
echo "PASS: $checked renders through arm64 lv2apply equal envfilter's on x86-64 bit for bit"
