# shellcheck shell=bash
# Checks for the end-to-end scripts, sourced: each check prints one line, ok or FAIL, and the
# failures are counted in $failures for the script to end with.

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
lt() { awk "BEGIN { exit !($1 < $2) }"; }
near() { awk "BEGIN { d = $1 - $2; exit !(d < $3 && -d < $3) }"; }
now() { date +%s.%N; }
