#!/usr/bin/env bash
# Qtractor renders a session with the CLAP effect as envfilter renders the same clip: a session
# file of the test's own (one audio track holding the test signal as its clip, the CLAP plug-in
# inserted with the "bright" setting, as Qtractor saves a CLAP plug-in), opened by Qtractor
# under Xvfb on a JACK server of the test's own (dummy backend, a name of its own) and played
# through the JACK transport; the master bus's output, recorded from a cycle before the
# transport's start (jack_loop --transport), equals from its first sound envfilter's render of
# the clip through the VST library at a block of the JACK period, at 48 kHz and at 96 kHz: bit for
# bit, but for a zero's sign (Qtractor sums the track into the bus, which makes each -0 a +0).
#
#   qtractor_render_test.sh ENVFILTER PLUGIN.so PLUGIN.clap TEST_SIGNAL JACK_LOOP CLAP_STATE \
#       ALSA_SEQ_STUB.so
#
# Qtractor restores a CLAP plug-in from the state it saved with the session (the plug-in's own,
# compressed, in base64: qtractor_clap_state writes it), not from the parameter list beside it,
# which the session holds all the same, as Qtractor writes it. Qtractor starts its audio engine
# only together with its MIDI engine, which opens the ALSA sequencer (/dev/snd/seq, missing where
# the kernel has no sound modules, as on virtual machines and in containers): a stand-in that
# exists and stays silent is preloaded on every machine (alsa_seq_stub.cpp); the session has no
# MIDI. Qtractor runs with a home of its own (its settings), and each server is stopped by its
# process id. A run with an xrun is tried again on a fresh server and a fresh Qtractor, up to six
# runs; a difference without one twice more (a loaded machine may start the transport before
# Qtractor has the session in hand), and a third fails.
source "$(dirname "${BASH_SOURCE[0]}")/../lv2/lv2_tools.sh"
envfilter="$1" plugin="$2" clap="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")" test_signal="$4"
jack_loop="$5" clap_state="$6" seq_stub="$(cd "$(dirname "$7")" && pwd)/$(basename "$7")"
export JACK_NO_START_SERVER=1
attempts=6
unexplained_attempts=3

jackd_pid="" xvfb_pid=""
stop_servers() {
    # Qtractor first (its pid, written by the shell under xvfb-run), then Xvfb's wrapper, then JACK.
    if [ -s "$scratch/qtractor.pid" ]; then stop "$(cat "$scratch/qtractor.pid")"; fi
    rm -f "$scratch/qtractor.pid"
    [ -z "$xvfb_pid" ] || stop "$xvfb_pid"
    [ -z "$jackd_pid" ] || stop "$jackd_pid"
    xvfb_pid="" jackd_pid=""
}
trap 'stop_servers; rm -rf "$scratch"' EXIT

# wait_for WHAT SECONDS COMMAND...: until COMMAND succeeds.
wait_for() {
    local what="$1" seconds="$2"
    shift 2
    for _ in $(seq $((seconds * 10))); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    fail "no $what after $seconds seconds: $(tail -n 20 "$scratch/qtractor.log" 2>/dev/null)"
}

# The CLAP parameter ids are the parameters' indexes: "symbol index name" of each, from envfilter.
"$envfilter" info --plugin "$plugin" --json | awk '
    /"parameters": \[/ { table = 1 }
    table && /"index":/ { gsub(/[^0-9]/, ""); index_ = $0 }
    table && /"name":/ { sub(/^ *"name": "/, ""); sub(/",?$/, ""); name = $0 }
    table && /"symbol":/ { sub(/^ *"symbol": "/, ""); sub(/",?$/, ""); print $0, index_, name }' \
    >"$scratch/parameters.txt"
[ -s "$scratch/parameters.txt" ] || fail "envfilter info --json lists no parameters"
setting bright

# session RATE FRAMES: the session file, its clip input.wav beside it.
session() {
    local port symbol value index name state
    local values=() settings=()
    for port in $ports; do
        symbol="${port%%=*}" value="${port#*=}"
        read -r index name < <(awk -v symbol="$symbol" '$1 == symbol { $1 = ""; print substr($0, 2) }' \
            "$scratch/parameters.txt")
        [ -n "$index" ] || fail "envfilter lists no parameter $symbol"
        values+=("      <param index=\"$index\" name=\"$name\">$value</param>")
        settings+=("$index=$value")
    done
    state="$("$clap_state" "$clap" "${settings[@]}" | base64 -w 0)" && [ -n "$state" ] ||
        fail "qtractor_clap_state failed"
    cat <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session version="Qtractor 0.9.31" name="render">
 <properties>
  <sample-rate>$1</sample-rate>
 </properties>
 <devices>
  <audio-engine>
   <audio-bus name="Master" mode="duplex">
    <monitor>false</monitor>
    <channels>2</channels>
    <auto-connect>false</auto-connect>
   </audio-bus>
  </audio-engine>
 </devices>
 <tracks>
  <track name="Effect" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <state>
    <mute>false</mute>
    <solo>false</solo>
    <record>false</record>
    <monitor>false</monitor>
    <gain>1</gain>
    <panning>0</panning>
   </state>
   <clips>
    <clip name="input">
     <properties>
      <name>input</name>
      <start>0</start>
      <offset>0</offset>
      <length>$2</length>
      <gain>1</gain>
      <panning>0</panning>
      <mute>false</mute>
     </properties>
     <audio-clip>
      <filename>input.wav</filename>
     </audio-clip>
    </clip>
   </clips>
   <plugins>
    <plugin type="CLAP">
     <filename>$clap</filename>
     <index>0</index>
     <label>EnvelopeFilter</label>
     <activated>true</activated>
     <configs>
      <config key="state">$state</config>
     </configs>
     <params>
$(printf '%s\n' "${values[@]}")
EOF
    cat <<EOF
     </params>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
EOF
}

master_bus_up() { jack_lsp 2>/dev/null | grep -qx Qtractor:Master/out_2; }

# qtractor_up: Qtractor's window names the session: it has opened it, plug-in and all.
qtractor_up() {
    [ -s "$scratch/display" ] && DISPLAY="$(cat "$scratch/display")" XAUTHORITY="$(cat "$scratch/xauthority")" \
        xdotool search --name "render\\.qtr" >/dev/null
}

# live_run RATE PERIOD RUN: one render on a fresh server and Qtractor; 0 when the recording
# equals envfilter's render, 1 when not, 2 after an xrun. (Called as a condition, so that errors
# end the test through fail, not set -e.)
live_run() {
    local rate="$1" period="$2" status=0
    export JACK_DEFAULT_SERVER="envfilter-qtractor-$$-$3"
    timeout 200 jackd -R -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" \
        >"$scratch/jackd.log" 2>&1 &
    jackd_pid=$!
    jack_wait -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start: $(cat "$scratch/jackd.log")"

    local home="$scratch/home-$3"
    mkdir -p "$home"
    chmod 700 "$home"
    rm -f "$scratch/display" "$scratch/xauthority"
    # The shell under xvfb-run tells the display and the pid of Qtractor, which it waits for.
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local" \
        XDG_RUNTIME_DIR="$home" timeout 200 xvfb-run -a bash -c '
            echo "$XAUTHORITY" >"$1/xauthority"
            LD_PRELOAD="$2" qtractor "$1/render.qtr" &
            echo $! >"$1/qtractor.pid"
            echo "$DISPLAY" >"$1/display"
            wait' qtractor "$scratch" "$seq_stub" >"$scratch/qtractor.log" 2>&1 &
    xvfb_pid=$!
    wait_for "Qtractor master bus" 60 master_bus_up
    wait_for "session in Qtractor" 60 qtractor_up

    "$jack_loop" --transport Qtractor:Master/out_1 Qtractor:Master/out_2 "$scratch/input.wav" \
        "$scratch/live.wav" >"$scratch/loop.log" 2>&1 || status=$?
    cat "$scratch/loop.log"
    stop_servers
    if [ "$status" -ne 0 ]; then
        grep -q "frames recorded at $rate Hz, $period-frame period, [1-9]" "$scratch/loop.log" ||
            fail "jack_loop failed: $(cat "$scratch/jackd.log")"
        return 2
    fi
    grep -q "frames recorded at $rate Hz, $period-frame period, 0 xruns" "$scratch/loop.log" ||
        fail "not a $period-frame period at $rate Hz"
    aligned_same "$scratch/live.wav" "$scratch/reference.wav" summed
}

checked=0
runs=0
for run in "48000 256" "96000 512"; do
    read -r rate period <<<"$run"
    "$test_signal" "$scratch/input.wav" "$rate" 0.1 4 >/dev/null || fail "test_signal failed"
    "$envfilter" render "$scratch/input.wav" "$scratch/reference.wav" --block "$period" \
        --plugin "$plugin" --quiet "${vst_args[@]}" || fail "envfilter render failed"
    frames="$(soxi -s "$scratch/input.wav" 2>/dev/null)"
    session "$rate" "$frames" >"$scratch/render.qtr"
    unexplained=0
    for attempt in $(seq "$attempts"); do
        runs=$((runs + 1))
        status=0
        live_run "$rate" "$period" "$runs" || status=$?
        [ "$status" -eq 0 ] && break
        [ "$status" -eq 1 ] && unexplained=$((unexplained + 1))
        [ "$unexplained" -lt "$unexplained_attempts" ] && [ "$attempt" -lt "$attempts" ] ||
            fail "$rate Hz, period $period: Qtractor's render differs from envfilter's (attempt $attempt)"
        echo "retrying $rate Hz, period $period on a fresh server and Qtractor"
    done
    echo "same: $rate Hz, period $period, Qtractor's master bus and envfilter --block $period"
    checked=$((checked + 1))
done
echo "PASS: $checked sessions with the CLAP effect, played by Qtractor, equal envfilter's render bit for bit (+0 for -0)"
