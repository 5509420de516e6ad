#!/usr/bin/env bash
# The page in a real browser (page_test.mjs), in a network namespace of its own that has nothing
# but loopback: the test's server and the browser both live in it, so the browser can reach
# nothing but the server.
#
#   tests/page/browser/run.sh SITE_DIR ENVFILTER SHOTS_DIR
#
# Installs the test's npm packages (package-lock.json) with npm ci when they are missing or stale.
# ENVFILTER_PACKAGE names the packed npm package for the project test (which runs Vite from
# web/node_modules: npm ci in web/, as scripts/web does).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -eq 3 ] || { echo "usage: $0 SITE_DIR ENVFILTER SHOTS_DIR" >&2; exit 2; }
site="$(cd "$1" && pwd)"
tool="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
mkdir -p "$3"
shots="$(cd "$3" && pwd)"

if [ ! -d "$here/node_modules" ] || [ "$here/package-lock.json" -nt "$here/node_modules" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
  touch "$here/node_modules"
fi

chromium="${ENVFILTER_CHROMIUM:-$(command -v chromium || true)}"
[ -n "$chromium" ] || { echo "run.sh: no chromium on PATH (scripts/bootstrap web-test)" >&2; exit 1; }

# Root makes the namespace directly; anyone else through a user namespace of their own.
unshare_args=(-n)
[ "$(id -u)" -eq 0 ] || unshare_args=(-r -n)
exec unshare "${unshare_args[@]}" env ENVFILTER_SITE="$site" ENVFILTER_TOOL="$tool" \
  ENVFILTER_SHOTS="$shots" ENVFILTER_CHROMIUM="$chromium" ENVFILTER_PACKAGE="${ENVFILTER_PACKAGE:-}" \
  sh -c 'ip link set lo up && cd "$0" && exec node --test --test-concurrency=1 --test-timeout=120000 page_test.mjs' "$here"
