# The native x86-64 build and its suites.
set -euo pipefail
scripts/bootstrap build test cli
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$ENVFILTER_JOBS"
ctest --test-dir build -j "$ENVFILTER_JOBS" --output-on-failure
