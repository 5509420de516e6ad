# The record fuzzer (libFuzzer, clang, with ASan and UBSan): first every input that ever found a
# fault (fuzz/regressions/), then a bounded run from the committed corpus; then the LV2 fuzzer
# for a shorter run (ENVFILTER_LV2_FUZZ_SECONDS, 20 by default). A finding fails the
# step and leaves its input in build-fuzz/findings/, to be minimised and committed to
# fuzz/regressions/ with the fix.
set -euo pipefail
scripts/bootstrap build sanitize
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENVFILTER_SANITIZE="address;undefined" -DENVFILTER_FUZZ=ON -DENVFILTER_BUILD_TESTS=OFF
cmake --build build-fuzz -j "$ENVFILTER_JOBS" --target record_fuzzer lv2_fuzzer
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
fuzzer=build-fuzz/fuzz/record_fuzzer

regressions=(fuzz/regressions/*)
if [ -e "${regressions[0]}" ]; then
  "$fuzzer" "${regressions[@]}"
fi

# New inputs go to a scratch directory; the committed corpus stays as it is.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p build-fuzz/findings
"$fuzzer" "$scratch" fuzz/corpus -max_total_time="${ENVFILTER_FUZZ_SECONDS:-60}" -timeout=10 \
  -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/

# The LV2 plug-in: a shorter bounded run from nothing.
mkdir "$scratch/lv2"
build-fuzz/fuzz/lv2_fuzzer "$scratch/lv2" -max_total_time="${ENVFILTER_LV2_FUZZ_SECONDS:-20}" -timeout=10 \
  -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/
