#!/usr/bin/env bash
# Every C++ source file opens with a comment line that says what it is for.
#
#   file_heads_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
faults=0
while IFS= read -r -d '' file; do
    head -n 1 "$file" | grep -q '^// .' && continue
    echo "FAIL: $file does not open with a line on what it is for" >&2
    faults=$((faults + 1))
done < <(find frame effect dsp lv2 clap host cli tests fuzz bench docs web -name node_modules -prune \
             -o \( -name '*.cpp' -o -name '*.h' \) -print0)
[ "$faults" -eq 0 ] || { echo "$faults files without a line on what they are for" >&2; exit 1; }
echo "PASS: every C++ source opens with a line on what it is for"
