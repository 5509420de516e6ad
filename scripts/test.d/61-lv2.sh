# The LV2 plug-in in Debian's LV2 hosts (label lv2) on the native build: the bundle against the
# LV2 schemas and through lv2info, renders with lv2file and lv2apply against envfilter's, and
# jalv live on a JACK server of the test's own (dummy backend, 64-frame period). The suites that
# load the LV2 binary themselves run with every build's ctest, the sanitizer builds' included.
set -euo pipefail
scripts/bootstrap build test cli lv2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DENVFILTER_LV2_TESTS=ON
cmake --build build -j "$ENVFILTER_JOBS"
ctest --test-dir build -L lv2 -j "$ENVFILTER_JOBS" --output-on-failure
