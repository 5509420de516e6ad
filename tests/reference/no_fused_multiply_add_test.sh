#!/usr/bin/env bash
# No fused multiply-add in the built plug-ins: every product is rounded before its sum, as on
# x86-64, whatever the compiler might contract. Fused mnemonics: AArch64's fmadd, fmsub, fnmadd,
# fnmsub, fmla, fmls (and their long forms), 32-bit ARM's vfma, vfms, vfnma, vfnms, x86's vfmadd...
#
#   no_fused_multiply_add_test.sh OBJDUMP BINARY...     OBJDUMP: llvm-objdump (any target)
set -euo pipefail

objdump="$1"
shift
faults=0
for binary in "$@"; do
  fused="$("$objdump" -d --no-show-raw-insn "$binary" | awk -F'\t' 'NF >= 2 { print $2 }' |
    grep -E '^(v?fn?m(add|sub)|fml[as]|vfn?m[as]|bfmla)' | sort | uniq -c || true)"
  if [ -n "$fused" ]; then
    echo "FAIL: $(basename "$binary") has fused multiply-adds:" >&2
    echo "$fused" >&2
    faults=$((faults + 1))
  fi
done
[ "$faults" -eq 0 ] || exit 1
echo "PASS: no fused multiply-add in $(for b in "$@"; do basename "$b"; done | tr '\n' ' ')"
