# The web build: the plug-in compiled to WebAssembly with Debian's emscripten and the site around
# it (scripts/web --build, build-web/), against the native x86-64 build (build-web-native/, the
# plug-in and envfilter alone): renders through web/render.mjs equal envfilter render bit for bit
# (blocks of 1, 64, 128, 333 and 512 frames; several settings; subnormal input and ring-down
# tails), the effect's texts and record through the JS host equal envfilter info's, and the
# tool's preset reader and writer in the module read and write envfilter's files. Then the page
# (tests/page/): in Debian's chromium, headless, in a network namespace with nothing but
# loopback, against envfilter bit for bit; and the npm package, installed and rendered through.
set -euo pipefail
source scripts/lib/build-step.sh
step_bootstrap build cli web
scripts/web --build
step_configure build-web-native -DCMAKE_BUILD_TYPE=Release -DENVFILTER_BUILD_TESTS=OFF \
  -DENVFILTER_BUILD_BENCH=OFF -DENVFILTER_BUILD_LV2=OFF
step_build build-web-native --target envfilter EnvelopeFilter

echo "--- the web build against the native one (Node)"
ENVFILTER="$PWD/build-web-native/envfilter" ENVFILTER_WEB_MODULE="$PWD/build-web/site/envelopefilter.wasm" \
  node --test tests/web/

echo "--- the page in a real browser, and the npm package"
step_bootstrap web-test
tests/page/page_tests.sh build-web "$PWD/build-web-native/envfilter"
