#!/usr/bin/env bash
# Speed and memory of `envfilter render`, measured (not tested):
#   1. a 10-minute 44.1 kHz 16-bit stereo WAV through envfilter against `sox in.wav out.wav`,
#      the plain copy that is the I/O floor: best of $RUNS runs each, and their ratio;
#   2. a batch of 8 such files with --jobs 1 and with --jobs 8: the speed-up;
#   3. peak RSS of a render of a one-hour stereo file (/usr/bin/time -v).
#
#   bench/render_vs_sox.sh [BUILD_DIR]     (default: build; the tool must be built there)
#
# Work files go to $BENCH_DIR (default: a fresh folder under /tmp), about 2.5 GB at the peak;
# they are removed at the end unless BENCH_KEEP=1.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/envfilter"
runs="${RUNS:-5}"
[ -x "$tool" ] || { echo "no $tool: build the tool first" >&2; exit 2; }
command -v sox >/dev/null || { echo "sox is missing: scripts/bootstrap cli" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package 'time')" >&2; exit 2; }

work="${BENCH_DIR:-$(mktemp -d /tmp/envfilter-bench-XXXXXX)}"
mkdir -p "$work"
[ "${BENCH_KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
cd "$work"

seconds() {  # the wall-clock seconds of one run of a command, its output discarded
  /usr/bin/time -f %e -o "$work/.time" "$@" >/dev/null 2>&1
  cat "$work/.time"
}
best() {  # the least of $runs runs
  local least="" t
  for _ in $(seq "$runs"); do
    t=$(seconds "$@")
    if [ -z "$least" ] || awk -v a="$t" -v b="$least" 'BEGIN { exit !(a < b) }'; then least=$t; fi
  done
  echo "$least"
}

echo "machine: $(nproc) cores, $(uname -m); tool: $tool"
echo "making a 10-minute 44.1 kHz 16-bit stereo WAV..."
sox -n -r 44100 -c 2 -b 16 ten.wav synth 600 pinknoise tremolo 2 80 gain -3 2>/dev/null
cat ten.wav >/dev/null  # in the page cache for both

sox_time=$(best sox ten.wav sox-out.wav)
tool_time=$(best "$tool" render ten.wav tool-out.wav --quiet)
echo "10-minute render:  sox copy ${sox_time} s   envfilter ${tool_time} s   ratio $(awk -v a="$tool_time" -v b="$sox_time" 'BEGIN { printf "%.2f", a / b }')x"

mkdir -p batch
for i in 1 2 3 4 5 6 7 8; do cp ten.wav "batch/take$i.wav"; done
rm -f sox-out.wav tool-out.wav
one=$(best "$tool" render --quiet --jobs 1 -o batch-out batch/take1.wav batch/take2.wav batch/take3.wav batch/take4.wav batch/take5.wav batch/take6.wav batch/take7.wav batch/take8.wav)
eight=$(best "$tool" render --quiet --jobs 8 -o batch-out batch/take1.wav batch/take2.wav batch/take3.wav batch/take4.wav batch/take5.wav batch/take6.wav batch/take7.wav batch/take8.wav)
echo "batch of 8:        --jobs 1 ${one} s   --jobs 8 ${eight} s   speed-up $(awk -v a="$one" -v b="$eight" 'BEGIN { printf "%.2f", a / b }')x"
rm -rf batch batch-out

echo "making a one-hour stereo file (six of the above)..."
sox ten.wav ten.wav ten.wav ten.wav ten.wav ten.wav hour.wav
rm -f ten.wav
/usr/bin/time -v "$tool" render hour.wav hour-out.wav --quiet 2>"$work/.rss"
rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/.rss")
frames=$(soxi -s hour-out.wav)
echo "one-hour render:   peak RSS $((rss_kb / 1024)) MiB ($rss_kb KB), $frames frames written"
