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

# The offset in seconds of the first 200 ms of steady sound at or after 'from' seconds into
# the recording, or "none".
steady_sound_after() {
  sox "$1" -t dat - 2>/dev/null | awk -v from="$2" '
    function look() {
      if (window * 0.01 < from) return
      if (peak > 0.01) { if (run++ == 0) start = window; if (run >= 20) { found = 1; exit } }
      else run = 0
    }
    /^;/ { next }
    { w = int($1 / 0.01); a = $2 < 0 ? -$2 : $2; b = $3 < 0 ? -$3 : $3; if (b > a) a = b
      if (w != window) { look(); window = w; peak = 0 }
      if (a > peak) peak = a }
    END { if (found) printf "%.2f\n", start * 0.01; else print "none" }'
}

# A G major organ chord held for a minute, at 96 ticks a beat and 120 beats a minute.
write_held_chord() {  # write_held_chord FILE
  {
    printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\47\0\377\121\3\7\241\40\0\300\23'
    printf '\0\220\103\144\0\220\107\144\0\220\112\144'
    printf '\332\0\200\103\0\0\200\107\0\0\200\112\0\0\377\57\0'
  } >"$1"
}
