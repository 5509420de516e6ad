# The whole suite under AddressSanitizer (leak checking included) and UndefinedBehaviorSanitizer,
# built with clang. Any report fails its test.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build test sanitize
step_configure build-sanitize-address -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENVFILTER_SANITIZE="address;undefined"
step_build build-sanitize-address
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
step_test build-sanitize-address
