#!/usr/bin/env bash
# The LV2 plug-in live: Debian's jalv (console) hosts it on a JACK server that the test starts
# (jackd2, dummy backend, real-time, 48 kHz, 64-frame period, a name of its own); a player and a
# recorder of the test's own (jack_loop) play a test signal through it and record what comes
# out, 3.5 seconds long. The recording equals envfilter's render of the same signal at a block
# of 64 frames, bit for bit, and JACK reports no xrun while the signal plays.
#
#   jack_test.sh LV2_DIR ENVFILTER PLUGIN.so TEST_SIGNAL JACK_LOOP
#
# jalv starts the plug-in when it starts, and runs it on silence until the player plays: the
# signal's lead-in of silence is long enough for the smoothed cutoff to reach, from 0, the value
# where it then stays, so that a fresh render and the live run meet the first note alike.
#
# A cycle of 1.3 ms on a shared or virtual machine can miss its deadline for reasons of the
# machine's own (the plug-in takes under a microsecond of it): a run with an xrun is tried again
# from a fresh server, up to six runs (a busy shared machine has spells that last several); a
# recording that differs without an xrun fails at once.
source "$(dirname "${BASH_SOURCE[0]}")/lv2_tools.sh"
export LV2_PATH="$(cd "$1" && pwd)"
envfilter="$2" plugin="$3" test_signal="$4" jack_loop="$5"
export JACK_NO_START_SERVER=1
client="envfilter-lv2"

jackd_pid="" jalv_pid=""
stop_server() {
    # jalv ends when its input closes; the server on its signal. Both are waited for.
    exec 3>&- 2>/dev/null || true
    if [ -n "$jalv_pid" ]; then
        timeout 5 tail --pid="$jalv_pid" -f /dev/null || kill "$jalv_pid" 2>/dev/null || true
        wait "$jalv_pid" 2>/dev/null || true
    fi
    if [ -n "$jackd_pid" ]; then
        kill "$jackd_pid" 2>/dev/null || true
        wait "$jackd_pid" 2>/dev/null || true
    fi
    jalv_pid="" jackd_pid=""
}
trap 'stop_server; rm -rf "$scratch"' EXIT

"$test_signal" "$scratch/input.wav" 48000 1.0 >/dev/null
"$envfilter" render "$scratch/input.wav" "$scratch/vst.wav" --block 64 --plugin "$plugin" --quiet \
    --set cutoff=0.3125 --set resonance=0.8125 --set "raise time=0.0625" --set "decay time=0.25"

# live_run N: one run on a fresh server; fails the test on any fault but an xrun, after which it
# gives 1.
live_run() {
    export JACK_DEFAULT_SERVER="envfilter-test-$$-$1"
    echo "--- run $1: jackd, dummy backend"
    timeout 120 jackd -R -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 >"$scratch/jackd.log" 2>&1 &
    jackd_pid=$!
    jack_wait -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start: $(cat "$scratch/jackd.log")"

    echo "--- jalv"
    rm -f "$scratch/jalv.in"
    mkfifo "$scratch/jalv.in"
    exec 3<>"$scratch/jalv.in"  # jalv reads commands until its input ends
    timeout 120 jalv -n "$client" -x -c cutoff=1875 -c resonance=81.25 -c raise_time=16.625 \
        -c decay_time=135 "$uri" <"$scratch/jalv.in" >"$scratch/jalv.log" 2>&1 3>&- &
    jalv_pid=$!
    for _ in $(seq 100); do
        jack_lsp 2>/dev/null | grep -qx "$client:out_right" && break
        sleep 0.1
    done
    jack_lsp 2>/dev/null | grep -qx "$client:out_right" || fail "jalv made no ports: $(cat "$scratch/jalv.log")"

    echo "--- playing and recording"
    local status=0
    "$jack_loop" "$client" "$scratch/input.wav" "$scratch/live.wav" >"$scratch/loop.log" 2>&1 || status=$?
    cat "$scratch/loop.log"
    # jalv ends as its input closes and has then written all it prints.
    exec 3>&-
    timeout 10 tail --pid="$jalv_pid" -f /dev/null || fail "jalv did not end"
    grep -q '^Block length: *64 frames' "$scratch/jalv.log" || fail "jalv ran at another period: $(cat "$scratch/jalv.log")"
    grep -q '^cutoff = 1875.0*$' "$scratch/jalv.log" || fail "jalv did not take the settings: $(cat "$scratch/jalv.log")"
    stop_server

    if ! grep -q ', 64-frame period, 0 xruns ' "$scratch/loop.log"; then
        [ "$status" -eq 1 ] || fail "jack_loop failed: $(cat "$scratch/jackd.log")"
        grep -q 'frames recorded at 48000 Hz, 64-frame period, [1-9]' "$scratch/loop.log" ||
            fail "not a 64-frame period at 48 kHz"
        echo "xruns in run $1: $(grep -i xrun "$scratch/jackd.log" | head -n 3 | tr '\n' ' ')"
        return 1
    fi
    [ "$status" -eq 0 ] || fail "jack_loop failed: $(cat "$scratch/jackd.log")"
    same_samples "$scratch/live.wav" "$scratch/vst.wav" || fail "the live recording differs from envfilter's render"
}

for run in 1 2 3 4 5 6; do
    if live_run "$run"; then
        echo "PASS: jalv on JACK, a 64-frame period: the recording equals envfilter's render, no xrun (run $run)"
        exit 0
    fi
done
fail "an xrun in each of six runs"
