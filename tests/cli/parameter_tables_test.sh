#!/usr/bin/env bash
# The parameter tables of README.md, docs/lv2.md and the Windows read-me say what
# `envfilter info --json` says.
#
#   parameter_tables_test.sh ENVFILTER PARAMETER_TABLES SOURCE_DIR
set -euo pipefail
info="$(mktemp "${TMPDIR:-/tmp}/envfilter-info.XXXXXX")"
trap 'rm -f "$info"' EXIT
"$1" info --json >"$info"
"$2" "$info" "$3/README.md" "$3/docs/lv2.md" "$3/packaging/windows-readme.txt"
echo "PASS: the parameter tables of README.md, docs/lv2.md and the Windows read-me are those of envfilter info"
