#!/usr/bin/env bash
# The install rules put the plug-in where Linux hosts look and the tool beside it: a system
# install into PREFIX/lib/vst, PREFIX/lib/lv2 and PREFIX/bin, whose tool finds the installed
# plug-in by itself, and a user install into ~/.vst and ~/.lv2 alone.
#
#   install_test.sh BUILD_DIR
source "$(dirname "${BASH_SOURCE[0]}")/ardour_host.sh"

build="$1"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"
[ -f "$prefix/lib/vst/EnvelopeFilter.so" ] || fail "no $prefix/lib/vst/EnvelopeFilter.so"
[ ! -e "$HOME/.vst" ] && [ ! -e "$HOME/.lv2" ] || fail "a system install wrote into the home folder"
lv2_files="envelopefilter.so
envelopefilter.ttl
manifest.ttl"
if [ -e "$build/lib/lv2/envelopefilter.lv2" ]; then
    [ "$(ls "$prefix/lib/lv2/envelopefilter.lv2")" = "$lv2_files" ] ||
        fail "the LV2 bundle in $prefix/lib/lv2 is not whole: $(ls "$prefix/lib/lv2/envelopefilter.lv2")"
    if command -v lv2ls >/dev/null; then
        LV2_PATH="$prefix/lib/lv2" lv2ls | grep -qx 'urn:envelopefilter:lv2:envelopefilter' ||
            fail "lv2ls does not find the installed LV2 bundle"
    fi
fi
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
if [ -e "$build/lib/lv2/envelopefilter.lv2" ]; then
    [ "$(ls -A "$HOME/.lv2")" = "envelopefilter.lv2" ] &&
        [ "$(ls "$HOME/.lv2/envelopefilter.lv2")" = "$lv2_files" ] ||
        fail "a user install leaves another ~/.lv2: $(ls -AR "$HOME/.lv2")"
fi
[ ! -e "$scratch/user-prefix" ] || fail "a user install wrote under the prefix"
echo "PASS: installed into $prefix/lib/vst, $prefix/lib/lv2, $prefix/bin, ~/.vst and ~/.lv2"
