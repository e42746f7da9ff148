#!/usr/bin/env bash
# A command is heard when it is given, not once the sound server has played out what it holds.
# brisola-mci plays a held organ chord into a private PulseAudio null sink whose monitor is
# recorded, and is paused, stopped and moved by a seek, played from the start each time. Each
# stretch of sound in the recording lasts about as long as the time between the commands that
# began and ended it, and ends soon after the command that ended it, on the wall clock (the
# recording's end is when the recorder stopped; the recorder's own path takes 20-40 ms). A
# stream that played out its buffer on a command (about 90 ms here) would end that much later.
# Usage: commands_heard_test.sh <brisola-mci> <SoundFont>. Exit 77: skipped.
set -uo pipefail
tool=$1 soundfont=$2
# shellcheck source=../../../support/sandbox.sh
source "$(dirname "$0")/../../../support/sandbox.sh"
# shellcheck source=../../../support/checks.sh
source "$(dirname "$0")/../../../support/checks.sh"
need_tools pulseaudio parecord sox soxi

# A stretch of sound against the time between its commands, and its end after its command.
longer_ms=70
shorter_ms=150
end_limit_ms=80

dir=$(mktemp -d)
remove_at_exit "$dir"
use_own_config "$dir"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A G major organ chord held for a minute, at 96 ticks a beat and 120 beats a minute.
{
  printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\47\0\377\121\3\7\241\40\0\300\23'
  printf '\0\220\103\144\0\220\107\144\0\220\112\144'
  printf '\332\0\200\103\0\0\200\107\0\0\200\112\0\0\377\57\0'
} >"$dir/chord.mid"

start_pulse "$dir" heard_sink || skip "PulseAudio did not start"
start_recorder heard_sink "$dir/heard.wav"
coproc player { "$tool" --soundfont "$soundfont" 2>"$dir/tool.err"; }
track "$player_PID"
ask() {
  echo "$1" >&"${player[1]}"
  read -r -t 5 reply <&"${player[0]}" || reply="(no reply)"
}
ask "open $dir/chord.mid alias song"
[ -z "$reply" ] || { echo "FAILED: open: $reply"; exit 1; }
sleep 2.5  # the recorder is deaf for its first two seconds or so

# Each line: the command that starts a stretch of sound, the one that ends it, and how long
# it sounds; between stretches, 600 ms of silence.
expected=() ends=()
stretch() {  # stretch START END SECONDS
  local began ended
  began=$(now)
  ask "$1"
  sleep "$3"
  ended=$(now)
  ask "$2"
  expected+=("$(awk -v a="$began" -v b="$ended" 'BEGIN { printf "%d", (b - a) * 1000 }')")
  ends+=("$ended")
  sleep 0.6
}
# Every stretch plays from the start, where the chord is struck: a song played on from the
# middle of a held chord does not strike it again.
stretch "play song from 0" "pause song" 1.0
stretch "play song from 0" "stop song" 0.8
stretch "play song from 0" "seek song to 0" 0.9
stretch "play song from 0" "stop song" 0.7
sleep 0.4
recording_ended=$(now)
stop_recorder
length=$(soxi -D "$dir/heard.wav")

# The stretches of sound: 10 ms windows louder than a third of the steady chord, each ended
# by 100 ms of quiet (a slow machine may drop a period now and then; a command is no glitch).
mapfile -t heard < <(sox "$dir/heard.wav" -t dat - 2>/dev/null | awk '
  /^;/ { next }
  { w = int($1 / 0.01); a = $2 < 0 ? -$2 : $2; b = $3 < 0 ? -$3 : $3; if (b > a) a = b
    if (a > peak[w]) peak[w] = a; if (w > last) last = w }
  END {
    for (w = 0; w <= last; w++) if (peak[w] > loudest) loudest = peak[w]
    for (w = 0; w <= last + 10; w++) {
      loud = peak[w] > loudest / 3
      if (loud) { if (!on) { on = 1; from = w }; quiet = 0; continue }
      if (!on) continue
      if (quiet++ == 0) end = w
      if (quiet >= 10) { on = 0; printf "%d %.3f\n", (end - from) * 10, end * 0.01 }
    }
  }')
lengths=() late=()
for i in "${!heard[@]}"; do
  read -r ms at <<<"${heard[$i]}"
  lengths+=("$ms")
  # Where the stretch ended, on the wall clock: the recording ends when the recorder stopped.
  [ -n "${ends[$i]:-}" ] && late+=("$(awk -v at="$at" -v l="$length" -v e="$recording_ended" \
    -v c="${ends[$i]}" 'BEGIN { printf "%d", (e - (l - at) - c) * 1000 }')")
done
heard=("${lengths[@]}")
echo "between the commands: ${expected[*]} ms; heard: ${heard[*]} ms; each end heard ${late[*]} ms after its command"
[ "${#heard[@]}" -eq "${#expected[@]}" ] ||
  fail "${#heard[@]} stretches of sound heard, not ${#expected[@]}"
for i in "${!expected[@]}"; do
  [ -n "${heard[$i]:-}" ] || break
  off=$((heard[i] - expected[i]))
  [ "$off" -le "$longer_ms" ] && [ "$off" -ge "-$shorter_ms" ] ||
    fail "stretch $((i + 1)) sounded ${heard[$i]} ms for ${expected[$i]} ms between its commands"
  [ "${late[$i]:-0}" -le "$end_limit_ms" ] ||
    fail "stretch $((i + 1)) ended ${late[$i]} ms after the command that ended it"
done

ask "close all"
[ "$failures" -eq 0 ] || exit 1
echo "Every command was heard when it was given."
