# The fuzzers (libFuzzer, clang, with ASan and UBSan): for each, first every input that ever
# found a fault, then a bounded run from its committed corpus. The record fuzzer drives the
# plug-in through its record (fuzz/record_regressions/, fuzz/record_corpus/; ENVFILTER_FUZZ_SECONDS,
# default 60); the preset fuzzer reads program and bank files in envfilter's readers
# (fuzz/preset_regressions/, fuzz/preset_corpus/; ENVFILTER_PRESET_FUZZ_SECONDS, default 30); the
# LV2 fuzzer drives the LV2 plug-in through its descriptor, from nothing
# (ENVFILTER_LV2_FUZZ_SECONDS, default 20); the FLAC stream fuzzer reads FLAC as envfilter reads
# it from a pipe (fuzz/flac_regressions/, fuzz/flac_corpus/; ENVFILTER_FLAC_FUZZ_SECONDS, default
# 20); the --set reader fuzzer reads NAME=VALUE and values alone (fuzz/set_reader_regressions/,
# fuzz/set_reader_corpus/; ENVFILTER_SET_FUZZ_SECONDS, default 15); the CLAP state fuzzer reads
# saved states and parameter texts as the CLAP plug-in reads them (fuzz/clap_corpus/;
# ENVFILTER_CLAP_FUZZ_SECONDS, default 15); the CLAP fuzzer drives the CLAP plug-in through its
# entry, from nothing (ENVFILTER_CLAP_CALLS_FUZZ_SECONDS, default 15). A finding fails the step
# and leaves its input in build-fuzz/findings/, to be minimised and committed to the fuzzer's
# regressions folder with the fix.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build cli sanitize
step_configure build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENVFILTER_SANITIZE="address;undefined" -DENVFILTER_FUZZ=ON -DENVFILTER_BUILD_TESTS=OFF
step_build build-fuzz --target record_fuzzer preset_fuzzer lv2_fuzzer flac_stream_fuzzer \
  clap_state_fuzzer clap_fuzzer set_reader_fuzzer
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14

# New inputs go to a scratch directory; the committed corpora stay as they are.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p build-fuzz/findings

# fuzz NAME REGRESSIONS CORPUS SECONDS MAX_LEN   (REGRESSIONS and CORPUS may be "-": none)
fuzz() {
  local fuzzer="build-fuzz/fuzz/$1"
  local regressions=("$2"/*)
  if [ -e "${regressions[0]}" ]; then
    "$fuzzer" "${regressions[@]}"
  fi
  local corpus=()
  [ "$3" = - ] || corpus=("$3")
  mkdir -p "$scratch/$1"
  "$fuzzer" "$scratch/$1" "${corpus[@]}" -max_total_time="$4" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$5" -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$1-"
}

fuzz record_fuzzer fuzz/record_regressions fuzz/record_corpus "${ENVFILTER_FUZZ_SECONDS:-60}" 4096
# Longer than any bank of the plug-in (156 bytes, and 56 + 4 a parameter for each program), so
# that extensions are tried too.
fuzz preset_fuzzer fuzz/preset_regressions fuzz/preset_corpus \
  "${ENVFILTER_PRESET_FUZZ_SECONDS:-30}" 1024
fuzz lv2_fuzzer - - "${ENVFILTER_LV2_FUZZ_SECONDS:-20}" 8192
fuzz flac_stream_fuzzer fuzz/flac_regressions fuzz/flac_corpus "${ENVFILTER_FLAC_FUZZ_SECONDS:-20}" 4096
# Longer than a state (248 bytes), so that oversized ones are tried too.
fuzz clap_state_fuzzer - fuzz/clap_corpus "${ENVFILTER_CLAP_FUZZ_SECONDS:-15}" 512
fuzz clap_fuzzer - - "${ENVFILTER_CLAP_CALLS_FUZZ_SECONDS:-15}" 4096
fuzz set_reader_fuzzer fuzz/set_reader_regressions fuzz/set_reader_corpus \
  "${ENVFILTER_SET_FUZZ_SECONDS:-15}" 256
