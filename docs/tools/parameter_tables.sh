#!/usr/bin/env bash
# The parameter tables of README.md, docs/lv2.md and the Windows read-me, made from what
# `envfilter info --json` says (docs/tools/parameter_tables.cpp), and the rows that
# docs/robustness.md's table of hostile settings must have: checked, or with --write rewritten.
#
#   parameter_tables.sh [--write] ENVFILTER PARAMETER_TABLES SOURCE_DIR
#
# The build's target parameter_tables_write runs it with --write.
set -euo pipefail
write=()
if [ "${1:-}" = --write ]; then write=(--write); shift; fi
info="$(mktemp "${TMPDIR:-/tmp}/envfilter-info.XXXXXX")"
trap 'rm -f "$info"' EXIT
"$1" info --json >"$info"
"$2" "${write[@]}" "$info" "$3/README.md" "$3/docs/lv2.md" "$3/packaging/windows-readme.txt" \
  "$3/docs/robustness.md"
[ ${#write[@]} -gt 0 ] ||
  echo "PASS: the parameter tables of README.md, docs/lv2.md and the Windows read-me are those of envfilter info"
