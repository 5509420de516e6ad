# The whole suite under ThreadSanitizer, built with clang. Any report fails its test.
set -euo pipefail
scripts/bootstrap build test sanitize
cmake -S . -B build-sanitize-thread -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENVFILTER_SANITIZE=thread
cmake --build build-sanitize-thread -j "$ENVFILTER_JOBS"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:external_symbolizer_path=/usr/bin/llvm-symbolizer-14"
ctest --test-dir build-sanitize-thread -j "$ENVFILTER_JOBS" --output-on-failure
