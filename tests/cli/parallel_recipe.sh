#!/usr/bin/env bash
# The GNU parallel recipe of docs/many-machines.md ("On this machine"), run as it stands on a
# folder of short files: every output must equal a single `envfilter render` of its input, and
# the merged report must list every input once, each as rendered.
#
#   tests/cli/parallel_recipe.sh BUILD-DIR      (envfilter and the plug-in built in BUILD-DIR)
set -euo pipefail

build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
doc="$here/../../docs/many-machines.md"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export PATH="$build:$PATH"

# The first sh block after the heading, as the page shows it.
recipe="$(awk '/^## On this machine/ { found = 1 } found && /^```sh/ { inside = 1; next }
               inside && /^```/ { exit } inside { print }' "$doc")"
[ -n "$recipe" ] || { echo "no recipe under '## On this machine' in $doc" >&2; exit 1; }

cd "$scratch"
mkdir -p library/sub
files=0
for i in $(seq 1 250); do
  name="library/take $i.wav"
  [ $((i % 4)) -eq 0 ] && name="library/sub/loop$i.wav"
  sox -n -r 44100 -c $((1 + i % 2)) -b 16 "$name" synth "0.$((i % 5 + 1))" square $((40 + 7 * i)) vol 0.5
  files=$((files + 1))
done

echo "--- the recipe, over $files files"
printf '%s\n' "$recipe"
bash -euo pipefail -c "$recipe"

status=0
source "$here/recipe_checks.sh"
check_recipe "$files" || status=1
[ ! -s failed.txt ] || { echo "parallel recipe: failed.txt lists: $(cat failed.txt)" >&2; status=1; }

[ "$status" -eq 0 ] && echo "parallel recipe: $files outputs equal single renders; the report lists each input once"
exit "$status"
