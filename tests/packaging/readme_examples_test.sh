#!/usr/bin/env bash
# The README's everyday examples of envfilter, run as written: the first sh block after the
# heading "## envfilter", each line in a scratch folder holding the files the examples name
# (bass.wav, takes/*.wav), with build/envfilter standing for the tool under test; sox may not
# warn of a header the tool wrote.
#
#   readme_examples_test.sh TOOL README
set -euo pipefail

tool="$1"
readme="$2"
fail() { echo "readme_examples_test: $*" >&2; exit 1; }
command -v sox >/dev/null || fail "no sox (scripts/bootstrap cli)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
awk '/^## envfilter/ { on = 1 } on && /^```sh$/ { inside = 1; next } inside && /^```$/ { exit } inside { print }' \
    "$readme" >"$scratch/examples.sh"
[ -s "$scratch/examples.sh" ] || fail "no sh block after '## envfilter' in $readme"

cd "$scratch"
mkdir build takes
ln -s "$tool" build/envfilter
ln -s "$(dirname "$tool")/EnvelopeFilter.so" build/EnvelopeFilter.so
"$tool" demo -q demo
cp demo/demo-dry.wav bass.wav
cp bass.wav takes/first.wav
sox -V1 bass.wav takes/second.wav reverse

while IFS= read -r line; do
    echo "+ $line"
    bash -euo pipefail -c "$line" >"$scratch/out.log" 2>&1 || { cat "$scratch/out.log"; fail "failed: $line"; }
    # sox reads the headers the tool writes without a word (as an AU header into a pipe).
    ! grep -E '^sox WARN (au|wav):' "$scratch/out.log" || fail "sox warns of a header: $line"
done <"$scratch/examples.sh"
for made in bass-wah.wav bass-wah.flac rendered/first.flac rendered/second.flac bass-wah.png funky.fxp pluck.wav; do
    [ -s "$made" ] || fail "the examples made no $made"
done
echo "readme_examples_test: $(wc -l <"$scratch/examples.sh") examples ran as written"
