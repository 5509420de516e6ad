# The 32-bit Windows DLL inside LMMS 1.2.2 under wine (tests/lmms/lmms_render_test.sh): a project
# rendered with LMMS through the DLL against envfilter's render, bit for bit. The DLL and the
# spy come from the 32-bit Windows build (build-win, configured as the README shows: a no-op after
# step 30), envfilter and the test's tools from a native build of the step's own. Bounded in time;
# what the test starts (Xvfb, the wine server, LMMS) it stops.
# The DLL is the one step 30 tests: build-win is reused, not a folder of this step's own, so that
# the DLL LMMS runs is the very one the Windows suites passed and is not built a second time.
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
