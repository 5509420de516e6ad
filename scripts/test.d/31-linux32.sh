# The 32-bit x87 Linux build and its suites, with the commands the README shows.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap linux32
step_configure build-linux32 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
step_build build-linux32
step_test build-linux32 --timeout 300
