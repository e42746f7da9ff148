#!/usr/bin/env bash
# Where a command cuts the sound, it fades out rather than stopping in one sample, which is
# heard as a click, and the command is still heard at once. brisola-mci plays a held flute
# chord (a smooth tone, whose own steps between samples are small) into a private PulseAudio
# null sink whose monitor is recorded, and pause, stop, a seek and a close each cut it, played
# from the start each time. Around each cut the largest step between two samples stays below
# the largest the chord itself has while it holds; a cut in one sample from the chord's level
# is up to several times that. Each cut is heard (the level down by 70 %) soon after its
# command on the wall clock (the recording's end is when the recorder stopped).
# Usage: no_click_test.sh <brisola-mci> <SoundFont>. Exit 77: skipped.
set -uo pipefail
tool=$1 soundfont=$2
# shellcheck source=../../../support/sandbox.sh
source "$(dirname "$0")/../../../support/sandbox.sh"
# shellcheck source=../../../support/checks.sh
source "$(dirname "$0")/../../../support/checks.sh"
need_tools pulseaudio parecord sox soxi

# The recorder's own path takes 20-40 ms: a cut heard later than this after its command is late.
heard_limit_ms=70

dir=$(mktemp -d)
remove_at_exit "$dir"
use_own_config "$dir"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A flute chord (A2, C3, E3) held for a minute, at 96 ticks a beat and 120 beats a minute.
{
  printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\47\0\377\121\3\7\241\40\0\300\111'
  printf '\0\220\55\144\0\220\60\144\0\220\64\144'
  printf '\332\0\200\55\0\0\200\60\0\0\200\64\0\0\377\57\0'
} >"$dir/flute.mid"

start_pulse "$dir" click_sink || skip "PulseAudio did not start"
# The sink's monitor hands each block the sink renders to the recorder at once, keeping back
# only what the sink still held when it rendered it: where the stream writes its fade over
# frames the sink has rendered ahead, the sink rewinds and plays the fade, but the recording
# keeps the old frames and jumps into the fade part way (with the default 20 ms, the sink
# rendered 20 ms at a time, and a cut just after a block was rendered, which the sink rewound
# 17 ms for, was recorded as a jump near the end of the fade, a step up to 5 times the
# chord's own). Asking for 2 ms, the sink renders 2 ms at a
# time: the fade lies beyond what it has rendered, and the recording is what the sink plays.
start_recorder click_sink "$dir/heard.wav" --latency-msec=2
coproc player { "$tool" --soundfont "$soundfont" 2>"$dir/tool.err"; }
track "$player_PID"
ask() {
  echo "$1" >&"${player[1]}"
  read -r -t 5 reply <&"${player[0]}" || reply="(no reply)"
}
ask "open $dir/flute.mid alias song"
[ -z "$reply" ] || { echo "FAILED: open: $reply"; exit 1; }
sleep 2.5  # the recorder is deaf for its first two seconds or so

cuts=(pause stop "seek song to 20000" close) at=()
for cut in "${cuts[@]}"; do
  ask "play song from 0"
  sleep 1.2
  at+=("$(now)")
  case $cut in
    pause | stop | close) ask "$cut song" ;;
    *) ask "$cut" ;;
  esac
  sleep 0.7
done
recording_ended=$(now)
stop_recorder
length=$(soxi -D "$dir/heard.wav")

# In 1 ms windows: the loudest sample and the largest step between two samples. A stretch of
# sound is windows louder than 30 % of the loudest; it is cut where 50 windows in a row are
# quieter. For each: where it was cut (s), the largest step from 3 ms before the cut to 60 ms
# after it, and the largest step of the steady chord, from 300 ms after the stretch began to
# 100 ms before its cut.
mapfile -t stretches < <(sox "$dir/heard.wav" -t dat - 2>/dev/null | awk '
  /^;/ { next }
  { w = int($1 * 1000)
    a = $2 < 0 ? -$2 : $2; b = $3 < 0 ? -$3 : $3; if (b > a) a = b
    if (a > peak[w]) peak[w] = a
    if (n++ > 0) {
      s = $2 - l; s = s < 0 ? -s : s; t = $3 - r; t = t < 0 ? -t : t; if (t > s) s = t
      if (s > step[w]) step[w] = s
    }
    l = $2; r = $3; if (w > last) last = w }
  function largest(from, to,   m, i) { m = 0; for (i = from; i <= to; i++) if (step[i] > m) m = step[i]; return m }
  END {
    for (w = 0; w <= last; w++) if (peak[w] > loudest) loudest = peak[w]
    for (w = 0; w <= last; w++) {
      if (peak[w] > 0.3 * loudest) { if (!on) { on = 1; from = w }; quiet = 0; continue }
      if (!on) continue
      if (quiet++ == 0) cut = w
      if (quiet >= 50) {
        on = 0
        printf "%.3f %.5f %.5f\n", cut / 1000, largest(cut - 3, cut + 60), largest(from + 300, cut - 100)
      }
    }
  }')

echo "cuts (when, largest step around it, the chord's own largest step):"
printf '  %s\n' "${stretches[@]}"
[ "${#stretches[@]}" -eq "${#cuts[@]}" ] ||
  fail "${#stretches[@]} stretches of sound heard, not ${#cuts[@]}"
for i in "${!cuts[@]}"; do
  [ -n "${stretches[$i]:-}" ] || break
  read -r when around own <<<"${stretches[$i]}"
  lt "$around" "$own" || fail "${cuts[$i]}: a step of $around around the cut, the chord's own $own"
  late=$(awk -v at="$when" -v l="$length" -v e="$recording_ended" -v c="${at[$i]}" \
    'BEGIN { printf "%d", (e - (l - at) - c) * 1000 }')
  echo "  ${cuts[$i]}: heard $late ms after the command"
  [ "$late" -le "$heard_limit_ms" ] || fail "${cuts[$i]} was heard $late ms after its command"
done

[ "$failures" -eq 0 ] || exit 1
echo "Every cut faded out, and was heard when it was given."
