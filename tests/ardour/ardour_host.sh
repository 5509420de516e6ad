# Shared by the Ardour tests (sourced): a fresh temporary home for Ardour, a Linux VST path that
# holds only the plug-in under test, and Ardour's scanner and Lua session host run headless
# with time limits. Ardour's tools are found through ENVFILTER_ARDOUR_SCANNER and
# ENVFILTER_ARDOUR_LUA, which the build sets.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scanner="${ENVFILTER_ARDOUR_SCANNER:-/usr/lib/ardour7/ardour-vst-scanner}"
lua_host="${ENVFILTER_ARDOUR_LUA:-ardour7-lua}"
session_script="$here/ardour_session.lua"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/envfilter-ardour.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# Ardour keeps its configuration, plug-in cache and scan log under the user's home; a test that
# inherited them would see earlier scans. The XDG variables would override the home.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME/ardour7/export" "$XDG_CACHE_HOME"
cp "$here/envfilter-float32.format" "$here/envfilter-float32.preset" "$XDG_CONFIG_HOME/ardour7/export/"

export LXVST_PATH="$scratch/vst"
mkdir -p "$LXVST_PATH"
plugin_file="$LXVST_PATH/EnvelopeFilter.so"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# install_plugin FILE: the one plug-in on the VST path, under the name users install it as.
# The copy is dated two seconds back: Ardour's session host ignores a plug-in whose scan was
# cached in the same second as the file was written.
install_plugin() {
    [ -f "$1" ] || fail "no plug-in at $1"
    cp "$1" "$plugin_file"
    touch -d "@$(($(date +%s) - 2))" "$plugin_file"
}

# use_installed_plugin FILE: the plug-in where it was installed, found on Ardour's default
# Linux VST path instead of a path of the test's own.
use_installed_plugin() {
    [ -f "$1" ] || fail "no plug-in installed at $1"
    unset LXVST_PATH
    plugin_file="$1"
}

# scan: Ardour's scanner indexes the plug-in on the VST path; its output goes to
# $scratch/scan.log. It exits with 0 even when it rejects a file, so callers judge from what it
# wrote.
scan() {
    LD_LIBRARY_PATH="$(dirname "$scanner")" timeout 60 "$scanner" -v -f "$plugin_file" \
        >"$scratch/scan.log" 2>&1 || fail "the scanner failed ($?): $(cat "$scratch/scan.log")"
}

# session ARGS...: the session script in the Lua host; its output goes to $scratch/session.log
# and is shown. Succeeds only when the script printed its end marker.
session() {
    local status=0
    timeout 120 "$lua_host" "$session_script" "$@" >"$scratch/session.log" 2>&1 || status=$?
    grep '^ardour: \|^Error' "$scratch/session.log" || true
    [ "$(grep '^ardour: ' "$scratch/session.log" | tail -n 1)" = "ardour: done" ] ||
        fail "Ardour's session host stopped before the end (status $status): $(cat "$scratch/session.log")"
}
