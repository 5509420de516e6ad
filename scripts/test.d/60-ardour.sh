# The plug-in in a real host: the Ardour tests (label ardour) on a native build of their own
# (build-ardour/, so that build/ keeps the plain suites). Ardour runs headless with its dummy audio
# backend, in temporary homes. The Debian package has a step of its own (65-package.sh).
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build test cli ardour lv2
build=build-ardour
# Only what the Ardour tests need, not the suites that 10-native runs in build/ (nor, through
# ardour.install's install, the whole tree).
step_configure "$build" -DCMAKE_BUILD_TYPE=Release -DENVFILTER_ARDOUR_TESTS=ON \
  -DENVFILTER_BUILD_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
step_build "$build" --target EnvelopeFilter envfilter envfilter_lv2 envfilter_lv2_ttl envfilter_clap \
  envfilter_package_docs envfilter_spy test_signal compare_renders
step_test "$build" -L ardour
