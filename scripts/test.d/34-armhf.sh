# The 32-bit ARM Linux build (cmake/linux-armhf.cmake: clang, the armhf libraries through
# multiarch, the engine on the VFP unit) and its suites under qemu-arm (build-armhf/): the VST
# library, the LV2 bundle and the CLAP plug-in; the command-line tool and the package are the
# arm64 build's only.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build armhf
step_configure build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake
step_build build-armhf
step_test build-armhf --timeout 600
