# The whole suite under ThreadSanitizer, built with clang, with the audio engine in its baseline
# compilation alone (no AVX one beside it): every other build runs the AVX one on an AVX machine.
# Any report fails its test.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build test sanitize
step_configure build-sanitize-thread -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENVFILTER_SANITIZE=thread -DENVFILTER_AVX_ENGINE=OFF
step_build build-sanitize-thread
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:external_symbolizer_path=/usr/bin/llvm-symbolizer-14"
step_test build-sanitize-thread
