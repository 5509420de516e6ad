#!/usr/bin/env bash
# The install rules put the plug-in where Linux hosts look and the tool beside it: a system
# install into PREFIX/lib/vst and PREFIX/bin, whose tool finds the installed plug-in by itself,
# and a user install into ~/.vst alone.
#
#   install_test.sh BUILD_DIR
source "$(dirname "${BASH_SOURCE[0]}")/ardour_host.sh"

build="$1"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"
[ -f "$prefix/lib/vst/EnvelopeFilter.so" ] || fail "no $prefix/lib/vst/EnvelopeFilter.so"
[ ! -e "$HOME/.vst" ] || fail "a system install wrote into the home folder"
if [ -x "$build/envfilter" ]; then
    [ -x "$prefix/bin/envfilter" ] || fail "no $prefix/bin/envfilter"
    "$prefix/bin/envfilter" info >"$scratch/info.log" 2>&1 || fail "the installed envfilter fails: $(cat "$scratch/info.log")"
    head -n 1 "$scratch/info.log"
    grep -q "^plug-in *$prefix/lib/vst/EnvelopeFilter.so$" "$scratch/info.log" ||
        fail "the installed envfilter does not load the installed plug-in: $(cat "$scratch/info.log")"
else
    echo "(this build has no envfilter)"
fi

# A prefix of its own, so that a rule that wrongly used the prefix writes nothing outside.
cmake --install "$build" --component user --prefix "$scratch/user-prefix" >"$scratch/install-user.log" ||
    fail "cmake --install --component user failed: $(cat "$scratch/install-user.log")"
[ -f "$HOME/.vst/EnvelopeFilter.so" ] || fail "no ~/.vst/EnvelopeFilter.so"
[ "$(ls -A "$HOME/.vst")" = "EnvelopeFilter.so" ] ||
    fail "a user install leaves more than EnvelopeFilter.so in ~/.vst: $(ls -A "$HOME/.vst")"
[ ! -e "$scratch/user-prefix" ] || fail "a user install wrote under the prefix"
echo "PASS: installed into $prefix/lib/vst, $prefix/bin and ~/.vst"
