# The native x86-64 build and its suites; the GNU parallel recipe of docs/many-machines.md; then
# the demo as a newcomer runs it, and the default configure on a machine without Google Benchmark.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build test cli batch
step_configure build -DCMAKE_BUILD_TYPE=Release
step_build build
step_test build

echo "--- the GNU parallel recipe of docs/many-machines.md"
tests/cli/parallel_recipe.sh build | tail -n 1

echo "--- scripts/demo, as the README gives it (build-demo/)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
scripts/demo "$scratch/demo" >"$scratch/demo.log" || { cat "$scratch/demo.log"; exit 1; }
for file in demo-dry.wav demo-wet.wav demo.png; do
  [ -s "$scratch/demo/$file" ] || { cat "$scratch/demo.log"; echo "the demo made no $file" >&2; exit 1; }
done
tail -n 4 "$scratch/demo.log"

echo "--- the default configure with Google Benchmark's CMake package hidden (build-nobench/)"
cmake -S . -B build-nobench -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  >"$scratch/nobench.log" || { cat "$scratch/nobench.log"; exit 1; }
grep -q "Google Benchmark not found" "$scratch/nobench.log" ||
  { cat "$scratch/nobench.log"; echo "no word that the benchmarks are left out" >&2; exit 1; }
grep "Google Benchmark not found" "$scratch/nobench.log"
