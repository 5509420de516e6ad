# Shared by the tests in more Linux hosts (sourced after tests/lv2/lv2_tools.sh): the samples of a
# 32-bit float WAV file exactly as stored, for comparisons bit for bit. (sox, which same_samples
# reads with, takes samples as 32-bit integers: it rounds values below 2^-31 and clips those
# beyond full scale, and filter tails reach far below.) GStreamer's wavparse hands on the data
# as it is.
export GST_REGISTRY="$scratch/registry.bin"  # a registry of the test's own, not in the home

# raw_samples IN.wav OUT.f32: IN's samples, interleaved, as raw floats.
raw_samples() {
    gst-launch-1.0 -q filesrc location="$1" ! wavparse ! filesink location="$2" \
        >"$scratch/wavparse.log" 2>&1 || fail "wavparse $1: $(cat "$scratch/wavparse.log")"
    [ -s "$2" ] || fail "$1 holds no samples"
}

# exact_same A.wav B.wav: the two files hold the same samples, bit for bit.
exact_same() {
    raw_samples "$1" "$scratch/a.f32"
    raw_samples "$2" "$scratch/b.f32"
    cmp "$scratch/a.f32" "$scratch/b.f32"
}
