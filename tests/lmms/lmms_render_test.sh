#!/usr/bin/env bash
# The 32-bit Windows DLL inside LMMS 1.2.2 (Debian's i386 lmms with lmms-vst-server, which runs
# Windows VST effects under wine): a project of a sample track playing a test file through the
# effect, rendered on the command line, against envfilter's render of the same file with the
# same settings at the block size LMMS used.
#
#   lmms_render_test.sh PLUGIN.dll SPY.dll ENVFILTER TEST_SIGNAL COMPARE_EXACT REQUESTS.log
#
# LMMS renders twice: through the plug-in, for the comparison, and through the pass-through spy
# (tests/tools/spy_plugin.cpp), which writes what LMMS asks to REQUESTS.log and the block sizes
# of its audio calls, from which the comparison's block size is taken. Both renders must agree.
#
# What LMMS needs, found on this machine:
# - a display: without one the render hangs; Xvfb serves one, started and stopped here;
# - a finished wine prefix: while one is still being made, LMMS renders dry and exits with 0,
#   so the prefix is made first, and the test fails unless LMMS printed the plug-in's unique ID
#   ("unique ID: ZBNQ"), which it prints when it has loaded it;
# - as root, --allowroot;
# - 1x oversampling, 32-bit float output and the input's rate on the command line (its defaults
#   oversample, write 16-bit with dither, and may resample);
# - auto-quit off (ui disableautoquit in its configuration): on, LMMS drops the effect's output
#   in quiet periods of the tail.
# The parameter values have at most 4 decimals and are exact in a float, so that LMMS's rounding
# of values to 6 decimals leaves them as they are.
set -euo pipefail

plugin="$1" spy="$2" envfilter="$3" test_signal="$4" compare="$5" requests_log="$6"
rate=44100
lead_in=0.5
unique_id=ZBNQ
values=(0.3125 0.8125 0.625 0.125 0.0625 0.25)  # one for each parameter, in index order
limit=180  # seconds for each program that could hang

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for file in "$plugin" "$spy" "$envfilter" "$test_signal" "$compare"; do
    [ -f "$file" ] || fail "missing $file"
done
# The parameters' names as envfilter info gives them (its JSON, one key a line).
mapfile -t names < <("$envfilter" info --json | sed -n '/^  "parameters"/,$ s/^      "name": "\(.*\)",$/\1/p')
[ "${#names[@]}" = "${#values[@]}" ] || fail "${#names[@]} parameters, ${#values[@]} values for them"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/envfilter-lmms.XXXXXX")"
xvfb_pid=""
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$scratch/runtime"
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$scratch/vst"
chmod 700 "$XDG_RUNTIME_DIR"

# Everything started here ends here: the wine server of the prefix and every wine program it
# serves (LMMS's VST server), then the X server.
cleanup() {
    if [ -d "$WINEPREFIX" ]; then
        timeout 30 wineserver -k >/dev/null 2>&1 || true
        timeout 30 wineserver -w >/dev/null 2>&1 || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP  # a time limit's signal runs the cleanup too

echo "making the wine prefix"
timeout "$limit" wineboot --init >/dev/null 2>&1 || fail "wineboot failed"
timeout "$limit" wineserver -w || fail "the wine server did not finish making the prefix"
[ -f "$WINEPREFIX/system.reg" ] || fail "no wine prefix in $WINEPREFIX"

# An X server on a display number that it picks itself and writes to a file of ours when ready.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 300); do
    display="$(tr -dc 0-9 <"$scratch/display")"
    [ -z "$display" ] || break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$display" ] || fail "Xvfb gave no display: $(cat "$scratch/xvfb.log")"
export DISPLAY=":$display"

"$test_signal" "$scratch/input.wav" "$rate" "$lead_in" >/dev/null
cp "$plugin" "$scratch/vst/EnvelopeFilter.dll"
cp "$spy" "$scratch/vst/EnvelopeFilterSpy.dll"
mkdir -p "$scratch/real"
cp "$plugin" "$scratch/real/EnvelopeFilter.dll"

cat >"$HOME/.lmmsrc.xml" <<EOF
<?xml version="1.0"?>
<!DOCTYPE lmms-config-file>
<lmms version="1.2.2">
  <paths vstdir="$scratch/vst/" workingdir="$HOME/lmms/" laddir="$HOME/lmms/ladspa/"/>
  <app nomsgaftersetup="1"/>
  <ui disableautoquit="1"/>
</lmms>
EOF

# project FILE LIBRARY: the song, 120 beats a minute (a bar of 4/4 is 192 ticks, 2 seconds), a
# sample track playing the input from the first frame, the effect in the track's chain.
project() {
    local parameters="" index
    for index in "${!names[@]}"; do
        parameters+=" param$index=\"$index:${names[$index]}:${values[$index]}\""
    done
    cat >"$1" <<EOF
<?xml version="1.0"?>
<!DOCTYPE lmms-project>
<lmms-project type="song" version="1.0" creator="LMMS" creatorversion="1.2.2">
  <head timesig_denominator="4" bpm="120" masterpitch="0" mastervol="100" timesig_numerator="4"/>
  <song>
    <trackcontainer type="song">
      <track type="2" muted="0" name="Input" solo="0">
        <sampletrack pan="0" vol="100">
          <fxchain numofeffects="1" enabled="1">
            <effect name="vsteffect" on="1" wet="1" gate="0" autoquit="1" autoquit_numerator="4" autoquit_denominator="4" syncmode="0">
              <vsteffectcontrols numparams="${#names[@]}"$parameters/>
              <key><attribute name="file" value="$2"/></key>
            </effect>
          </fxchain>
        </sampletrack>
        <sampletco muted="0" pos="0" len="384" src="$scratch/input.wav"/>
      </track>
    </trackcontainer>
    <fxmixer>
      <fxchannel num="0" muted="0" volume="1" name="Master" soloed="0">
        <fxchain numofeffects="0" enabled="0"/>
      </fxchannel>
    </fxmixer>
    <controllers/>
  </song>
</lmms-project>
EOF
}

# render LIBRARY OUT.wav: LMMS renders the project with LIBRARY in the chain; fails unless LMMS
# loaded it.
render() {
    local name="$1" out="$2"
    project "$scratch/$name.mmp" "$name"
    echo "rendering with LMMS through $name.dll"
    timeout "$limit" lmms --allowroot render "$scratch/$name.mmp" -o "$out" \
        --float --oversampling 1 --samplerate "$rate" >"$scratch/$name.log" 2>&1 ||
        fail "LMMS failed ($?): $(grep -v 'wrong ELF class' "$scratch/$name.log" | tail -5)"
    grep -q "unique ID: $unique_id" "$scratch/$name.log" ||
        fail "LMMS did not load $name.dll: $(grep -v 'wrong ELF class' "$scratch/$name.log" | tail -5)"
    [ -f "$out" ] || fail "LMMS wrote no $out"
}

render EnvelopeFilter "$scratch/lmms.wav"

spy_log="$scratch/requests.log"
ENVFILTER_SPY_TARGET="$(winepath -w "$scratch/real/EnvelopeFilter.dll")"
ENVFILTER_SPY_LOG="$(winepath -w "$spy_log")"
export ENVFILTER_SPY_TARGET ENVFILTER_SPY_LOG
render EnvelopeFilterSpy "$scratch/lmms-spy.wav"
unset ENVFILTER_SPY_TARGET ENVFILTER_SPY_LOG
[ -f "$spy_log" ] || fail "the spy wrote no log"
cp "$spy_log" "$requests_log"
echo "LMMS's requests: $requests_log"

# The block size, measured: the spy notes every change of length of the replacing calls.
blocks="$(sed -n 's/^replacing frames=\([0-9]*\) .*/\1/p' "$spy_log" | sort -u)"
[ -n "$blocks" ] || fail "LMMS made no replacing call"
[ "$(printf '%s\n' "$blocks" | wc -l)" -eq 1 ] || fail "LMMS used several block sizes: $blocks"
grep -q '^process ' "$spy_log" && fail "LMMS called the accumulating process as well"
echo "LMMS's block size: $blocks frames"

sets=()
for index in "${!names[@]}"; do sets+=(--set "${names[$index]}=${values[$index]}"); done
"$envfilter" render "$scratch/input.wav" "$scratch/envfilter.wav" --block "$blocks" \
    --format float --quiet "${sets[@]}"
"$envfilter" render "$scratch/input.wav" "$scratch/default.wav" --block "$blocks" \
    --format float --quiet

"$compare" "$scratch/lmms.wav" "$scratch/envfilter.wav" ||
    fail "LMMS's render and envfilter's differ"
"$compare" "$scratch/lmms-spy.wav" "$scratch/lmms.wav" >/dev/null ||
    fail "LMMS's renders through the spy and through the plug-in differ"
if "$compare" "$scratch/lmms.wav" "$scratch/default.wav" >/dev/null; then
    fail "LMMS's render equals the default settings' render: the project's values did not arrive"
fi
echo "PASS: LMMS's render through the 32-bit DLL equals envfilter's at $blocks frames a block"
