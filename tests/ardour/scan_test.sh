#!/usr/bin/env bash
# Ardour's VST scanner indexes the plug-in: one cache entry with its unique identifier, two
# audio inputs and outputs, replacing processing, no editor and no MIDI.
#
#   scan_test.sh PLUGIN.so
source "$(dirname "${BASH_SOURCE[0]}")/ardour_host.sh"

install_plugin "$1"
scan
cat "$scratch/scan.log"
grep -q "Found Plugin: 'QNBZ' EnvelopeFilter" "$scratch/scan.log" ||
    fail "the scanner did not report the plug-in"

cache=("$XDG_CACHE_HOME"/ardour7/vst/*.v2i)
[ ${#cache[@]} -eq 1 ] && [ -f "${cache[0]}" ] || fail "expected one cache entry, found: ${cache[*]}"
entry="$(cat "${cache[0]}")"
for expected in \
    "binary=\"$plugin_file\"" \
    'id="1514294865"' \
    'name="EnvelopeFilter"' \
    'n_inputs="2"' \
    'n_outputs="2"' \
    'n_midi_inputs="0"' \
    'n_midi_outputs="0"' \
    'is_instrument="0"' \
    'can_process_replace="1"' \
    'has_editor="0"'; do
    grep -qF "$expected" <<<"$entry" || fail "the cache entry lacks $expected: $entry"
done
[ "$(grep -c '<VST2Info ' <<<"$entry")" -eq 1 ] || fail "the cache entry holds more than one plug-in"
echo "PASS: Ardour indexes EnvelopeFilter"
