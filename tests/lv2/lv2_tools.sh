# Shared by the LV2 tool tests (sourced): a scratch folder, removed at the end, and the URI.
set -euo pipefail

uri="urn:envelopefilter:lv2:envelopefilter"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/envfilter-lv2.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# same_samples A.wav B.wav: the two files hold the same samples, bit for bit.
same_samples() {
    sox -V1 "$1" -t f32 "$scratch/a.f32"
    sox -V1 "$2" -t f32 "$scratch/b.f32"
    [ -s "$scratch/a.f32" ] || fail "$1 holds no samples"
    cmp "$scratch/a.f32" "$scratch/b.f32"
}
