# The signal path's thread test under ThreadSanitizer: the plug-in and the test built with
# -fsanitize=thread, run on their own.
set -euo pipefail
scripts/bootstrap build test
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENVFILTER_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread"
cmake --build build-tsan -j "$ENVFILTER_JOBS" --target signal_plugin_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build-tsan/tests/signal_plugin_tests
