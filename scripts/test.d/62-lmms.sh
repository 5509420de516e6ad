# The 32-bit Windows DLL inside LMMS 1.2.2 under wine (tests/lmms/lmms_render_test.sh): a project
# rendered with LMMS through the DLL against envfilter's render, bit for bit. The DLL and the
# spy come from the 32-bit Windows build in step 30's folder (build-win, configured as step 30 and
# the README configure it: a no-op after step 30), not from a folder of this step's own, so that
# LMMS runs the very DLL the Windows suites passed and it is not built twice; envfilter and the
# test's tools come from a native build of the step's own (build-lmms). Bounded in time; what the
# test starts (Xvfb, the wine server, LMMS) it stops.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build test cli windows lmms
step_configure build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
step_build build-win --target EnvelopeFilter envfilter_spy
step_configure build-lmms -DCMAKE_BUILD_TYPE=Release -DENVFILTER_BUILD_BENCH=OFF \
  -DENVFILTER_LMMS_TESTS=ON
step_build build-lmms --target EnvelopeFilter envfilter lmms_test_signal lmms_compare_exact
timeout --kill-after=60 900 bash tests/lmms/lmms_render_test.sh build-win/EnvelopeFilter.dll \
  build-win/tests/windows/EnvelopeFilterSpy.dll build-lmms/envfilter \
  build-lmms/tests/lmms/lmms_test_signal build-lmms/tests/lmms/lmms_compare_exact \
  build-lmms/lmms-requests.log
