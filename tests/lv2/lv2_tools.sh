# Shared by the tests in LV2 and other live hosts (sourced): a scratch folder, removed at the end,
# the URI, the samples of a file as stored and their comparison bit for bit (as they stand, or
# from the first sound of each), the stopping of a server, and the settings they render with.
set -euo pipefail

uri="urn:envelopefilter:lv2:envelopefilter"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/envfilter-lv2.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# GStreamer's registry of the test's own, not in the home.
export GST_REGISTRY="$scratch/gst-registry.bin"

# raw_samples IN.wav OUT.f32: IN's samples as stored, interleaved. GStreamer's wavparse hands on
# the data as it is; sox would read the samples as 32-bit integers, rounding values below 2^-31
# (filter tails reach far below) and clipping those beyond full scale.
raw_samples() {
    gst-launch-1.0 -q filesrc location="$1" ! wavparse ! filesink location="$2" \
        >"$scratch/wavparse.log" 2>&1 || fail "wavparse $1: $(cat "$scratch/wavparse.log")"
    [ -s "$2" ] || fail "$1 holds no samples"
}

# same_samples A.wav B.wav: the two files (32-bit float) hold the same samples, bit for bit.
same_samples() {
    raw_samples "$1" "$scratch/a.f32"
    raw_samples "$2" "$scratch/b.f32"
    cmp "$scratch/a.f32" "$scratch/b.f32"
}

# stop PID...: ends each process in turn (a server the test started) and waits for it, forcibly
# after five seconds.
stop() {
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# aligned_same RECORDING.wav REFERENCE.wav [summed]: from the first sound of each (a recorder that
# ran before the file played holds silence first), the recording holds the reference's samples,
# bit for bit. With "summed", bit for bit but for a zero's sign: a host that sums a track into a
# bus (0 + x) turns each -0 into +0.
aligned_same() {
    raw_samples "$1" "$scratch/recorded.f32"
    raw_samples "$2" "$scratch/reference.f32"
    local recorded reference length
    # cmp names the first byte that is not 0.
    recorded="$(cmp "$scratch/recorded.f32" /dev/zero 2>/dev/null | awk '/differ/ { print $5 + 0 }')"
    reference="$(cmp "$scratch/reference.f32" /dev/zero 2>/dev/null | awk '/differ/ { print $5 + 0 }')"
    [ -n "$reference" ] || fail "the reference is silent"
    [ -n "$recorded" ] || { echo "the recording is silent"; return 1; }
    # Back to the start of the frame: two channels of 4 bytes.
    recorded=$(((recorded - 1) / 8 * 8)) reference=$(((reference - 1) / 8 * 8))
    [ "$recorded" -ge "$reference" ] || { echo "the recording starts too late"; return 1; }
    length=$(($(stat -c %s "$scratch/reference.f32") - reference))
    if [ "${3:-}" = summed ]; then
        # One sample a line, in hex, each -0 (80000000) as +0.
        local file
        for file in recorded reference; do
            od -An -v -w4 -tx4 "$scratch/$file.f32" | sed 's/^ *//; s/^80000000$/00000000/' \
                >"$scratch/$file.hex"
        done
        cmp <(tail -n "+$((recorded / 4 + 1))" "$scratch/recorded.hex" | head -n "$((length / 4))") \
            <(tail -n "+$((reference / 4 + 1))" "$scratch/reference.hex")
        return
    fi
    cmp -i "$recorded:$reference" -n "$length" "$scratch/recorded.f32" "$scratch/reference.f32"
}

# Settings to render with: name; port values in units (symbol=units); the same settings as the
# 0..1 values that envfilter --set takes (name=value). "bright" glides up at once (raise time
# 1 ms), so that a host that ran the effect on silence before the file agrees by its first note.
lv2_settings=(
    "defaults||"
    "bright|cutoff=4500 resonance=90 sense=100 threshold=-30 raise_time=1 decay_time=10|cutoff=0.75 resonance=0.899999976 sense=1 threshold=0.5 raise-time=0 decay-time=0"
    "dark|cutoff=300 resonance=25 sense=-50 threshold=-15 raise_time=251 decay_time=510|cutoff=0.0500000007 resonance=0.25 sense=0.25 threshold=0.75 raise-time=1 decay-time=1"
    "odd|cutoff=1000 resonance=33.3 sense=12.5 threshold=-45.1 raise_time=16.625 decay_time=135.5|cutoff=0.166666672 resonance=0.333000004 sense=0.5625 threshold=0.248333365 raise-time=0.0625 decay-time=0.250999987"
    "clamped|cutoff=-5 resonance=1000 threshold=6 decay_time=9999|cutoff=0 resonance=1 threshold=1 decay-time=1"
)

# The settings above that give every port a value (in both forms).
lv2_full_settings=(bright dark odd)

# check_full_settings ENVFILTER PLUGIN.so: each of lv2_full_settings gives each port that
# `envfilter info --json` names a value, as a port value and as a --set value.
check_full_settings() {
    local symbols name symbol
    symbols="$("$1" info --plugin "$2" --json | sed -n 's/^ *"symbol": "\(.*\)",\{0,1\}$/\1/p')"
    [ -n "$symbols" ] || fail "envfilter info --json names no port"
    for name in "${lv2_full_settings[@]}"; do
        setting "$name"
        for symbol in $symbols; do
            [[ " $ports " == *" $symbol="* ]] || fail "setting $name gives the port $symbol no value"
            [[ " ${vst_args[*]} " == *" ${symbol//_/-}="* ]] ||
                fail "setting $name gives ${symbol//_/-} no --set value"
        done
    done
}

# setting NAME: sets `ports` (symbol=units ...) and `vst_args` (--set name=value ...) to that
# entry of lv2_settings.
setting() {
    local entry name values value
    for entry in "${lv2_settings[@]}"; do
        IFS='|' read -r name ports values <<<"$entry"
        if [ "$name" = "$1" ]; then
            vst_args=()
            for value in $values; do vst_args+=(--set "$value"); done
            return 0
        fi
    done
    fail "no setting $1"
}
