# The 32-bit x87 Linux build and its suites, with the commands the README shows.
set -euo pipefail
scripts/bootstrap linux32
cmake -S . -B build-linux32 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
cmake --build build-linux32 -j "$ENVFILTER_JOBS"
ctest --test-dir build-linux32 -j "$ENVFILTER_JOBS" --output-on-failure --timeout 300
