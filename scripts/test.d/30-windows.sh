# The 32-bit Windows build (EnvelopeFilter.dll, x87) and its suites, run under wine by ctest, with
# the commands the README shows. Wine gets a prefix of its own inside the build folder (made by the
# build) and no display.
#
# A failed test runs once more: under wine, with many test programs at a time, about one program
# in a thousand crashes in wine's process exit after its tests have passed.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap windows
step_configure build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
step_build build-win
step_test build-win --timeout 300 --repeat until-pass:2
