#!/usr/bin/env bash
# The include graph that docs/architecture.md states, over every #include "..." of the sources:
# each folder includes only what the page's table lets it, and within cli/ a room includes only
# itself and the rooms below it (docs/architecture.md, "The tool's rooms"). A new edge fails here
# until the page and this table say it is meant.
#
#   include_graph_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"

# What each folder's files may include: an extended regular expression over the included path.
declare -A allowed=(
    [frame]='^frame/'
    [effect]='^(frame|effect)/|^dsp/ladder_state\.h$'
    [dsp]='^dsp/|^effect/(envelopefilter|parameter_facts)\.h$|^frame/relaxed\.h$'
    [lv2]='^lv2/|^effect/(parameter_facts|envelopefilter)\.h$|^frame/(audioeffect|aeffect)\.h$|^dsp/bypass_crossfade\.h$'
    [clap]='^clap/|^dsp/(bypass_crossfade|audio_float_environment)\.h$|^effect/parameter_facts\.h$|^frame/(audioeffect|aeffect|relaxed)\.h$|^lv2/ports\.h$'
    [host]='^host/|^frame/aeffect\.h$'
    [cli]='^(cli|host)/|^frame/aeffect\.h$|^effect/parameter_facts\.h$'
    [tests]='^(tests|host|frame|effect|dsp|lv2|clap|cli)/'
    [fuzz]='^fuzz/fuzz_check\.h$|^(host|tests/support)/|^cli/(base|session)/|^cli/audio/flac_stream\.h$|^lv2/ports\.h$|^effect/parameter_facts\.h$|^clap/(state_codec|unit_text|clap_abi)\.h$'
    [bench]='^(bench|host|tests/support)/|^dsp/filter_constants\.h$|^effect/parameter_facts\.h$|^lv2/ports\.h$'
    [docs]='^lv2/ports\.h$'
)
# The tool's rooms, bottom first: a room includes its own and lower ones only; rooms of one rank
# stand side by side and include neither the other.
declare -A rank=([base]=0 [audio]=1 [outputs]=2 [picture]=3 [session]=3 [demo]=3 [render]=4
                 [commands]=5 [main.cpp]=6)

faults=0
fault() {
    echo "FAIL: $*" >&2
    faults=$((faults + 1))
}

while IFS=: read -r file line text; do
    included="$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$text")"
    folder="${file%%/*}"
    pattern="${allowed[$folder]:-}"
    [ -n "$pattern" ] || { fault "$file: a folder the include graph does not know"; continue; }
    grep -qE "$pattern" <<<"$included" ||
        fault "$file:$line includes $included, which $folder/ may not (docs/architecture.md)"
    if [ "$folder" = cli ] && [[ "$included" == cli/* ]]; then
        from="$(cut -d/ -f2 <<<"$file")" to="$(cut -d/ -f2 <<<"$included")"
        if [ -z "${rank[$from]:-}" ] || [ -z "${rank[$to]:-}" ]; then
            fault "$file:$line: a room of cli/ the include graph does not know ($from or $to)"
        elif [ "$from" != "$to" ] && [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
            fault "$file:$line: cli/$from includes cli/$to, which is not below it"
        fi
    fi
done < <(grep -rnE '^#include "' frame effect dsp lv2 clap host cli tests fuzz bench docs \
             --include='*.h' --include='*.cpp')

[ "$faults" -eq 0 ] || { echo "$faults includes outside the graph" >&2; exit 1; }
echo "PASS: every include follows the graph of docs/architecture.md"
