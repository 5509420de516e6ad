#!/usr/bin/env bash
# The LV2 plug-in live: Debian's jalv (console) hosts it on a JACK server that the test starts
# (jackd2, dummy backend, real-time, 48 kHz, 64-frame period, a name of its own); a player and a
# recorder of the test's own (jack_loop) play a test signal through it and record what comes
# out, 3.5 seconds long. The recording equals envfilter's render of the same signal at a block
# of 64 frames, bit for bit, and JACK reports no xrun while the signal plays. jalv's meters (its
# "monitors" command) move with the input: before the signal, the level meter's minimum and a
# cutoff on its way to the Cutoff control's value; louder and higher during the notes; after
# them, the minimum again and the Cutoff control's value.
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

# check_meters: the seven readings of jalv's meters (level in dB, cutoff in Hz), in their ranges;
# the first at the minimum and below the Cutoff control's 1875 Hz, one of the five during the
# notes above both, the last at the minimum and within 5 Hz of 1875 Hz.
check_meters() {
    local readings
    readings="$(awk '
        /input_level = / { sub(/.*input_level = /, ""); level = $0 }
        /cutoff_now = / { sub(/.*cutoff_now = /, ""); print level, $0 }' "$scratch/jalv.log")"
    echo "jalv's meters (level, cutoff): $(tr '\n' ';' <<<"$readings")"
    awk 'BEGIN { bad = 0 }
        { if ($1 < -60 || $1 > 0 || $2 < 0 || $2 > 24000) bad = 1; level[NR] = $1; cutoff[NR] = $2 }
        END {
            if (NR != 7 || bad) exit 1
            if (level[1] != -60 || cutoff[1] <= 0 || cutoff[1] > 1875) exit 1
            moved = 0
            for (i = 2; i <= 6; i++) if (level[i] > -60 && cutoff[i] > 1875) moved = 1
            if (!moved) exit 1
            if (level[7] != -60 || cutoff[7] < 1870 || cutoff[7] > 1880) exit 1
        }' <<<"$readings" || fail "jalv's meters did not follow the input: $(cat "$scratch/jalv.log")"
}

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

    echo "--- playing and recording, jalv's meters asked for before, during and after the notes"
    local status=0
    echo monitors >&3
    # The notes play from 1 s to 3 s of the signal.
    (for pause in 1.2 0.4 0.4 0.4 0.4; do sleep "$pause"; echo monitors >&3; done) &
    local asking=$!
    "$jack_loop" "$client" "$scratch/input.wav" "$scratch/live.wav" >"$scratch/loop.log" 2>&1 || status=$?
    wait "$asking"
    sleep 1.5
    echo monitors >&3
    cat "$scratch/loop.log"
    # jalv ends as its input closes and has then written all it prints.
    exec 3>&-
    timeout 10 tail --pid="$jalv_pid" -f /dev/null || fail "jalv did not end"
    grep -q '^Block length: *64 frames' "$scratch/jalv.log" || fail "jalv ran at another period: $(cat "$scratch/jalv.log")"
    grep -q '^cutoff = 1875.0*$' "$scratch/jalv.log" || fail "jalv did not take the settings: $(cat "$scratch/jalv.log")"
    check_meters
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
