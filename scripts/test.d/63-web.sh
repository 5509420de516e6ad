# The web build: the plug-in compiled to WebAssembly with Debian's emscripten and the site around
# it (scripts/web --build, build-web/), against the native x86-64 build (build-web-native/, the
# plug-in and envfilter alone): renders through web/render.mjs equal envfilter render bit for bit
# (blocks of 1, 64, 128, 333 and 512 frames; several settings; subnormal input and ring-down
# tails), the effect's texts and record through the JS host equal envfilter info's, and the
# tool's preset reader and writer in the module read and write envfilter's files. Then the page
# (tests/page/): in Debian's chromium, headless, in a network namespace with nothing but
# loopback, against envfilter bit for bit; and the npm package, installed and rendered through.
# Last, scripts/web as the README gives it, serving the site on 127.0.0.1 until it is stopped.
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

echo "--- scripts/web as the README gives it: serves the site on 127.0.0.1"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
log="$(mktemp)"
scripts/web --port "$port" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$log"' EXIT
python3 - "$port" <<'PY' || { cat "$log"; exit 1; }
import sys, time, urllib.request
base = f"http://127.0.0.1:{sys.argv[1]}/"
for _ in range(600):
    try:
        page = urllib.request.urlopen(base, timeout=5)
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("scripts/web: nothing answered at " + base)
assert b"EnvelopeFilter" in page.read(), "the page does not name the effect"
wasm = urllib.request.urlopen(base + "envelopefilter.wasm", timeout=5)
assert wasm.headers.get_content_type() == "application/wasm", wasm.headers.get_content_type()
assert wasm.read(4) == b"\0asm", "the module is not WebAssembly"
print("scripts/web served the page and the module (application/wasm) at", base)
PY
grep -q "http://127.0.0.1:$port/" "$log" || { cat "$log"; echo "scripts/web printed no address" >&2; exit 1; }
