#!/usr/bin/env bash
# The page's tests, for the web step: the page's own readers of outside input, the page in a real
# browser (tests/page/browser/run.sh) and the npm package (packed, installed into a scratch
# project, its types checked, rendered through in Node), against the native envfilter bit for bit.
#
#   tests/page/page_tests.sh WEB_BUILD_DIR ENVFILTER
#
# WEB_BUILD_DIR is an emscripten build of the project (its site/ built); the screenshots of the
# page go into it. Needs scripts/bootstrap web-test.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 WEB_BUILD_DIR ENVFILTER" >&2; exit 2; }
build="$1"
tool="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

rm -f "$build"/envelopefilter-web-*.tgz
NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" cmake --build "$build" --target envfilter_npm_package
package="$(realpath "$(ls "$build"/envelopefilter-web-*.tgz)")"
node --test "$here/page_readers_test.mjs" "$here/picture_analysis_test.mjs"
# The browser test first: it installs the tests' npm packages, TypeScript among them.
ENVFILTER_PACKAGE="$package" "$here/browser/run.sh" "$build/site" "$tool" "$build"
ENVFILTER_PACKAGE="$package" ENVFILTER_TOOL="$tool" node --test "$here/package_test.mjs"
echo "page_tests: screenshots of the page: $build/web-page*.png"
