# The committed style, checked: clang-format (.clang-format) and clang-tidy (.clang-tidy) over the
# C++ sources, ESLint (web/eslint.config.js) over the web build's JavaScript.
#
# clang-format checks every C++ source of the tree. clang-tidy checks the plug-in's layers, the LV2 and CLAP glue, the host library and the tool
# (ENVFILTER_TIDY_DIRS, folders of the compile commands of build-style/), ESLint every file of
# web/ but those listed in scripts/style/eslint-pending.txt.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build cli style
command -v npm >/dev/null || scripts/bootstrap web-npm

echo "--- clang-format"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
printf '%s\0' "${sources[@]}" | xargs -0 -n 16 -P "$ENVFILTER_JOBS" clang-format-14 --dry-run --Werror
echo "${#sources[@]} sources laid out as .clang-format says"

echo "--- clang-tidy"
step_configure build-style -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DENVFILTER_BUILD_TESTS=OFF -DENVFILTER_BUILD_BENCH=OFF >/dev/null
dirs="${ENVFILTER_TIDY_DIRS:-frame effect dsp lv2 clap host cli}"
mapfile -t units < <(sed -n 's|^ *"file": "'"$PWD"'/\(.*\)",\{0,1\}$|\1|p' \
  build-style/compile_commands.json | sort -u | grep -E "^(${dirs// /|})/")
[ ${#units[@]} -gt 0 ] || { echo "no sources of $dirs in build-style/compile_commands.json" >&2; exit 1; }
# clang-tidy counts the warnings it did not show on stderr: those lines are left out.
status=0
printf '%s\0' "${units[@]}" | xargs -0 -n 4 -P "$ENVFILTER_JOBS" clang-tidy-14 -p build-style --quiet 2>&1 |
  { grep -vE '^[0-9]+ warnings? generated\.$' || true; } || status=$?
[ "$status" -eq 0 ] || { echo "clang-tidy found faults" >&2; exit 1; }
echo "${#units[@]} sources of $dirs pass .clang-tidy"

echo "--- ESLint"
if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
  touch web/node_modules
fi
pending=()
[ -f scripts/style/eslint-pending.txt ] && mapfile -t pending < <(grep -v '^#' scripts/style/eslint-pending.txt)
(cd web && npx eslint --max-warnings 0 ${pending[@]/#/--ignore-pattern } .)
echo "web/ passes web/eslint.config.js"
