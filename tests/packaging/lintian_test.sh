#!/usr/bin/env bash
# Debian's lintian on the built package, with its pedantic and informational tags too: it must
# print nothing, so any tag fails.
#
#   lintian_test.sh PACKAGE.deb
set -uo pipefail

deb="$1"
command -v lintian >/dev/null || { echo "lintian_test: no lintian (scripts/bootstrap package-checks)" >&2; exit 1; }
report="$(lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb" 2>&1)"
status=$?
# lintian's notice that it runs as root says nothing about the package.
report="$(grep -v '^running with root privileges' <<<"$report")"
if [ "$status" -ne 0 ] || [ -n "$report" ]; then
    echo "$report"
    echo "lintian_test: lintian finds fault with $(basename "$deb") (exit status $status)" >&2
    exit 1
fi
echo "lintian_test: lintian $(lintian --print-version) prints nothing for $(basename "$deb")"
