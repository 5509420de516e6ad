# The LV2 plug-in in Debian's LV2 hosts (label lv2) on the native build: the bundle against the
# LV2 schemas and through lv2info, renders with lv2file and lv2apply against envfilter's, and
# jalv live on a JACK server of the test's own (dummy backend, 64-frame period). The suites that
# load the LV2 binary themselves run with every build's ctest, the sanitizer builds' included.
#
# A build folder of the step's own (build-lv2): the option would otherwise turn on in step 10's
# folder and stay on there. Only what the tests of label lv2 run is built, not the suites and
# benchmarks that step 10 builds and runs already.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build test cli lv2
step_configure build-lv2 -DCMAKE_BUILD_TYPE=Release -DENVFILTER_BUILD_BENCH=OFF \
  -DENVFILTER_LV2_TESTS=ON
step_build build-lv2 --target envfilter EnvelopeFilter envfilter_lv2 envfilter_lv2_ttl test_signal \
  jack_loop
step_test build-lv2 -L lv2
