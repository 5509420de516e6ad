#!/usr/bin/env bash
# What Ardour asks of the plug-in, recorded by the pass-through plug-in while Ardour scans it
# and shows it in a session: every request beyond the interface's 25 codes is answered 0, and
# every instance Ardour makes it also closes, the close answering 1. The record stays in LOG.
#
#   requests_test.sh SPY.so PLUGIN.so LOG
source "$(dirname "${BASH_SOURCE[0]}")/ardour_host.sh"

install_plugin "$1"
export ENVFILTER_SPY_TARGET="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
export ENVFILTER_SPY_LOG="$3"
rm -f "$ENVFILTER_SPY_LOG"
scan
session show "$scratch/work" 48000
[ -s "$ENVFILTER_SPY_LOG" ] || fail "nothing recorded in $ENVFILTER_SPY_LOG"

brief() { sed -E 's/ index=[^ ]+ value=[^ ]+ opt=[^ ]+//' | sort | uniq -c | sort -k3,3n; }
echo "--- requests beyond the 25 codes, how often, and the answers:"
awk '$1 == "dispatch" && $2 >= 25' "$ENVFILTER_SPY_LOG" | brief
echo "--- host callbacks:"
grep '^callback' "$ENVFILTER_SPY_LOG" | brief
echo "--- audio:"
grep -E '^(process|replacing)' "$ENVFILTER_SPY_LOG" | sort | uniq -c

nonzero="$(awk '$1 == "dispatch" && $2 >= 25 && $0 !~ /-> 0( |$)/' "$ENVFILTER_SPY_LOG")"
[ -z "$nonzero" ] || fail "requests beyond the 25 codes answered other than 0:
$nonzero"
opened="$(grep -c '^main$' "$ENVFILTER_SPY_LOG")"
closed="$(grep -c '^dispatch 1 .*-> 1$' "$ENVFILTER_SPY_LOG")"
[ "$opened" -gt 0 ] && [ "$opened" -eq "$closed" ] ||
    fail "$opened instances made, $closed closed with answer 1"
echo "PASS: $opened instances, every request beyond the 25 codes answered 0 (record: $ENVFILTER_SPY_LOG)"
