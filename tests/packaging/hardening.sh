#!/usr/bin/env bash
# Checks that each program given is built with Debian's hardening: position-independent
# (PIE), full RELRO (GNU_RELRO and BIND_NOW), the stack protector and fortified libc calls.
#   hardening.sh PROGRAM...
set -uo pipefail
command -v readelf >/dev/null || { echo "readelf (binutils) is not installed"; exit 77; }
failed=0
fail() { echo "FAIL $1: $2"; failed=1; }
for program in "$@"; do
  name=$(basename "$program")
  [ -f "$program" ] || { fail "$name" "not built ($program)"; continue; }
  # Each listing is read whole before it is searched: "grep -q" stops at its first match, and
  # with pipefail readelf's broken pipe would fail the check.
  header=$(readelf -h "$program")
  grep -q "Type:[[:space:]]*DYN" <<<"$header" || fail "$name" "not position-independent (PIE)"
  segments=$(readelf -lW "$program")
  grep -q "GNU_RELRO" <<<"$segments" || fail "$name" "no RELRO segment"
  dynamic=$(readelf -dW "$program")
  grep -Eq "\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW" <<<"$dynamic" || fail "$name" "no BIND_NOW (partial RELRO only)"
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q "__stack_chk_fail" <<<"$symbols" || fail "$name" "no stack protector (__stack_chk_fail not used)"
  grep -Eq "__[a-z0-9_]+_chk(@|$| )" <<<"$symbols" || fail "$name" "no fortified libc call (_FORTIFY_SOURCE off)"
  grep -A1 "GNU_STACK" <<<"$segments" | grep -q "RWE" && fail "$name" "executable stack"
  [ $failed -eq 0 ] && echo "ok $name"
done
exit $failed
