#!/usr/bin/env bash
# The shipped filter-chain configurations name every control port by symbol, with its default,
# unit and range; and the stereo effect sink, live on a private PipeWire daemon, renders a file
# played into it (pw-play) as envfilter does: its output, recorded from the sink it plays into
# (pw-record), equals envfilter's render bit for bit at quanta of 64, 256 and 1024 frames at
# 48 kHz and after the graph switched to 96 kHz; the effect source comes up as a source whose
# controls pw-cli sets.
#
#   pipewire_test.sh LV2_DIR ENVFILTER PLUGIN.so TEST_SIGNAL DAEMON.conf SINK.conf SOURCE.conf
#
# The daemon is the test's own: its own XDG_RUNTIME_DIR and configuration folders, no devices
# (WirePlumber's monitors off, on a D-Bus session bus of the test's own), a null sink that the
# effect sink plays into and that drives the graph on its timer, as a dummy driver does. Each
# render has an effect of its own (a fresh filter-chain, set up as a new one is: the glide of a
# used one has come down to silence from above, and may rest a step away from where a new one
# rises to). Each server is stopped by its process id. A live render that missed a cycle (the
# driver's "graph not finished": the effect then ran on a late or lost quantum) is tried again
# on a fresh daemon; a difference without one is tried twice more (a player's stream can run
# late on a loaded machine without the driver noticing), and a third fails.
source "$(dirname "${BASH_SOURCE[0]}")/../lv2/lv2_tools.sh"
export LV2_PATH="$(cd "$1" && pwd)"
envfilter="$2" plugin="$3" test_signal="$4" daemon_conf="$5" sink_conf="$6" source_conf="$7"
# A 1.3 ms cycle (quantum 64 at 48 kHz) misses a deadline every few seconds on a busy virtual
# machine, real-time threads and all: up to ten tries of a render.
attempts=10
unexplained_attempts=3

echo "--- the configurations' controls are the ports, with their defaults, units and ranges"
# symbol default unit minimum maximum: from lilv and envfilter info, and from each configuration
# ("symbol" = DEFAULT  # UNIT, MINIMUM to MAXIMUM).
lv2info "$uri" | awk '
    /^\tPort [0-9]+:/ { control = 0 }
    /^\t\tType:.*lv2core#ControlPort/ { control = 1 }
    /^\t\tSymbol:/ { symbol = $2 }
    /^\t\tDefault:/ { if (control) printf "%s %g\n", symbol, $2 }' | sort >"$scratch/defaults.txt"
"$envfilter" info --plugin "$plugin" | awk '
    /^parameters/ { table = 1; next }
    table && $(NF - 1) ~ /\.\./ { split($(NF - 1), range, /\.\./); print $(NF - 2), $NF, range[1], range[2] }' |
    sort >"$scratch/ranges.txt"
join "$scratch/defaults.txt" "$scratch/ranges.txt" >"$scratch/ports.txt"
[ "$(wc -l <"$scratch/ports.txt")" -eq "$(wc -l <"$scratch/ranges.txt")" ] && [ -s "$scratch/ports.txt" ] ||
    fail "lv2info and envfilter info show other ports"
for conf in "$sink_conf" "$source_conf"; do
    awk '/^ *"[a-z_]+" *= *[-0-9.]+ *# / {
        gsub(/"/, "", $1); sub(/,$/, "", $5); printf "%s %g %s %g %g\n", $1, $3, $5, $6, $8 }' "$conf" |
        sort >"$scratch/conf-ports.txt"
    diff "$scratch/ports.txt" "$scratch/conf-ports.txt" ||
        fail "$(basename "$conf") (right) does not give the ports (left) by symbol, default, unit and range"
    grep -q "plugin = \"$uri\"" "$conf" || fail "$(basename "$conf") does not load $uri"
done
echo "both configurations give the $(wc -l <"$scratch/ports.txt") ports"

pids=()      # the servers of the running daemon, last started first
effect=""    # the running effect's process
recorder=""  # the running recorder's
stop_effect() {
    [ -z "$recorder" ] || stop "$recorder"
    [ -z "$effect" ] || stop "$effect"
    recorder="" effect=""
}
stop_daemon() {
    stop_effect
    [ ${#pids[@]} -eq 0 ] || stop "${pids[@]}"
    pids=()
}
trap 'stop_daemon; rm -rf "$scratch"' EXIT

# wait_for WHAT COMMAND...: until COMMAND succeeds, for ten seconds at most.
wait_for() {
    local what="$1"
    shift
    for _ in $(seq 100); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    fail "no $what after ten seconds"
}
effect_linked() { pw-link -l | grep -q -- '-> test_sink:playback_FR'; }
recorder_linked() { pw-link -l | grep -A1 -- '^test_sink:monitor_FR' | grep -q -- '|->'; }
suspended() {
    pw-cli info effect_input.envelopefilter | grep -q 'state: "suspended"' &&
        pw-cli info test_sink | grep -q 'state: "suspended"'
}

daemons=0
start_daemon() {
    daemons=$((daemons + 1))
    local home="$scratch/daemon-$daemons"
    mkdir -p "$home/run" "$home/config/wireplumber/main.lua.d" "$home/config/wireplumber/bluetooth.lua.d"
    chmod 700 "$home/run"
    export XDG_RUNTIME_DIR="$home/run" PIPEWIRE_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config"
    export XDG_STATE_HOME="$home/state" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
    unset PIPEWIRE_REMOTE
    printf '%s\n' 'alsa_monitor.enabled = false' 'v4l2_monitor.enabled = false' \
        'libcamera_monitor.enabled = false' >"$home/config/wireplumber/main.lua.d/90-no-devices.lua"
    echo 'bluez_monitor.enabled = false' >"$home/config/wireplumber/bluetooth.lua.d/90-no-devices.lua"
    daemon_log="$home/pipewire.log"

    dbus-daemon --session --nofork --address="unix:path=$home/run/bus" >"$home/dbus.log" 2>&1 &
    pids=($! "${pids[@]}")
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/run/bus"
    # The graph's driver logs each cycle that did not finish in time (at debug level).
    PIPEWIRE_DEBUG='2,pw.node:4' pipewire -c "$(cd "$(dirname "$daemon_conf")" && pwd)/$(basename "$daemon_conf")" \
        >"$daemon_log" 2>&1 &
    pids=($! "${pids[@]}")
    wait_for "PipeWire socket" test -S "$home/run/pipewire-0"
    wait_for "D-Bus socket" test -S "$home/run/bus"
    wireplumber >"$home/wireplumber.log" 2>&1 &
    pids=($! "${pids[@]}")
}

# A fresh effect sink with the setting's controls, set while it runs, as docs/pipewire.md shows.
start_effect() {
    pipewire -c "$(cd "$(dirname "$sink_conf")" && pwd)/$(basename "$sink_conf")" \
        >>"$XDG_RUNTIME_DIR/../filter-chain.log" 2>&1 &
    effect=$!
    wait_for "effect sink playing into the test sink" effect_linked
    local params=() port
    for port in $ports; do params+=("\"envelopefilter:${port%%=*}\"" "${port#*=}"); done
    pw-cli set-param effect_input.envelopefilter Props "{ params = [ ${params[*]} ] }" >/dev/null
}

missed_cycles() { grep -c 'graph not finished' "$daemon_log" || true; }

# live_render RATE QUANTUM: plays the test file at RATE into the effect sink with the graph at
# QUANTUM and records the sink it plays into; 0 when the recording equals envfilter's render,
# 1 when not, 2 when not and the driver missed a cycle. (Called as a condition, so that errors
# end the test through fail, not set -e.)
live_render() {
    local rate="$1" quantum="$2" missed
    pw-metadata -n settings 0 clock.force-quantum "$quantum" >/dev/null || fail "pw-metadata failed"
    if [ "$rate" -ne 48000 ]; then
        # The graph takes another rate only while its nodes are suspended (before that, the
        # stream would be resampled): WirePlumber suspends them a few seconds after their use.
        wait_for "suspended graph" suspended
    fi
    # Four notes: the shorter a live render, the fewer the cycles it may miss.
    "$test_signal" "$scratch/input.wav" "$rate" 0.1 4 >/dev/null || fail "test_signal failed"
    "$envfilter" render "$scratch/input.wav" "$scratch/reference.wav" --block "$quantum" \
        --plugin "$plugin" --quiet "${vst_args[@]}" || fail "envfilter render failed"
    missed="$(missed_cycles)"
    pw-record --target test_sink -P '{ stream.capture.sink = true }' --format f32 --rate "$rate" \
        --channels 2 "$scratch/recorded.wav" &
    recorder=$!
    wait_for "recorder on the test sink" recorder_linked
    pw-play --target effect_input.envelopefilter "$scratch/input.wav" || fail "pw-play failed"
    sleep 0.2
    # Interrupted, pw-record finishes its file.
    kill -INT "$recorder"
    wait "$recorder" || true
    recorder=""
    aligned_same "$scratch/recorded.wav" "$scratch/reference.wav" && return 0
    [ "$(missed_cycles)" -eq "$missed" ] && return 1
    echo "the driver missed $(($(missed_cycles) - missed)) cycles"
    return 2
}

# A setting that glides up at once, so that the effect's run on silence before the file leaves
# it as a fresh one's.
setting bright

checked=0
for run in "48000 64" "48000 256" "48000 1024" "96000 1024"; do
    read -r rate quantum <<<"$run"
    unexplained=0
    for attempt in $(seq "$attempts"); do
        if [ "$daemons" -eq 0 ] || [ "$attempt" -gt 1 ]; then
            stop_daemon
            start_daemon
        fi
        start_effect
        status=0
        live_render "$rate" "$quantum" || status=$?
        stop_effect
        [ "$status" -eq 0 ] && break
        [ "$status" -eq 1 ] && unexplained=$((unexplained + 1))
        [ "$unexplained" -lt "$unexplained_attempts" ] && [ "$attempt" -lt "$attempts" ] ||
            fail "$rate Hz, quantum $quantum: the live render differs from envfilter's (attempt $attempt; the daemon's errors: $(grep '^\[E\]' "$daemon_log" || true))"
        echo "retrying $rate Hz, quantum $quantum on a fresh daemon"
    done
    echo "same: $rate Hz, quantum $quantum, pw-play through the effect sink and envfilter --block $quantum"
    checked=$((checked + 1))
done
echo "--- the effect source: a source of its own, whose controls pw-cli sets"
pipewire -c "$(cd "$(dirname "$source_conf")" && pwd)/$(basename "$source_conf")" \
    >>"$XDG_RUNTIME_DIR/../filter-chain.log" 2>&1 &
effect=$!
source_listed() {
    pw-cli info effect_output.envelopefilter_source | grep -q 'media.class = "Audio/Source"'
}
wait_for "effect source" source_listed
pw-cli set-param effect_input.envelopefilter_source Props \
    '{ params = [ "envelopefilter:cutoff" 1234.5 ] }' >/dev/null
cutoff_set() {
    pw-cli enum-params effect_input.envelopefilter_source Props |
        grep -A1 '"envelopefilter:cutoff"' | grep -q 'Float 1234.5'
}
wait_for "cutoff set on the effect source" cutoff_set
stop_daemon
echo "PASS: the configurations give every port; $checked live renders through PipeWire's filter-chain equal envfilter's bit for bit; the effect source runs"
