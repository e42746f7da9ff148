#!/usr/bin/env bash
# Under PipeWire, a stall of its core tells one steady "no sound output", as a stalled
# PulseAudio does, and the sound comes back by itself once the core continues. pipewire-pulse
# stays up meanwhile and answers our stream at once after a flush, so that an output judged by
# answers alone would read retrying and audio in turn. brisola-mci plays a held organ chord
# into a null sink of a private PipeWire whose monitor is recorded, while the test stops the
# core (SIGSTOP) for a few seconds and lets it continue, polling the output every 20 ms.
# Usage: pipewire_stall_test.sh <brisola-mci> <SoundFont>. Exit 77: skipped.
set -uo pipefail
tool=$1 soundfont=$2
# shellcheck source=../../../support/sandbox.sh
source "$(dirname "$0")/../../../support/sandbox.sh"
# shellcheck source=../../../support/checks.sh
source "$(dirname "$0")/../../../support/checks.sh"
need_tools pipewire wireplumber pipewire-pulse dbus-daemon pactl parecord sox soxi

stall_ms=3000
lost_limit_ms=1000        # from the stall to the output reading retrying
status_back_limit_ms=2500 # from the core's continuing to the output reading audio
sound_back_limit_ms=2500  # the same, heard

dir=$(mktemp -d)
remove_at_exit "$dir"
use_own_config "$dir"
start_session_bus "$dir"
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
ms_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%d", (b - a) * 1000 }'; }

write_held_chord "$dir/chord.mid"

if ! start_pipewire "$dir" ci_sink; then
  echo "SKIPPED: PipeWire did not start"; tail -5 "$dir"/pw*.log 2>/dev/null
  exit 77
fi
start_recorder ci_sink "$dir/stall.wav"
coproc player { "$tool" --soundfont "$soundfont" 2>"$dir/tool.err"; }
track "$player_PID"
ask() {
  echo "$1" >&"${player[1]}"
  read -r -t 5 reply <&"${player[0]}" || reply="(no reply)"
}
# Polls the output for up to MS milliseconds, until it reads UNTIL when that is given; sets
# 'readings' to what it read in order, each once, and 'until_ms' to when it read UNTIL.
watch_output() {  # watch_output MS [UNTIL]
  local since last=
  since=$(now)
  readings='' until_ms=''
  while [ "$(ms_since "$since")" -lt "$1" ]; do
    ask "status s output"
    [ "$reply" != "$last" ] && readings="$readings $reply" && last=$reply
    if [ -n "${2:-}" ] && [ "$reply" = "$2" ] && [ -z "$until_ms" ]; then
      until_ms=$(ms_since "$since")
    fi
    sleep 0.02
  done
  readings=${readings# }
}
streams() { pactl list short sink-inputs 2>/dev/null | grep -c .; }

ask "open $dir/chord.mid alias s"
[ -z "$reply" ] || { echo "FAILED: open: $reply"; exit 1; }
ask "play s"
sleep 2.5
[ "$(streams)" -eq 1 ] || fail "$(streams) streams of the player on the sink while it plays, not one"

echo "== PipeWire's core stops for $stall_ms ms"
kill -STOP "$pipewire_pid"
watch_output "$stall_ms" retrying
kill -CONT "$pipewire_pid"
continued=$(now)
flips=$(wc -w <<<"$readings")
flips=$((flips - 1))
echo "during the stall the output read: $readings ($flips change(s); retrying ${until_ms:-never} ms in)"
[ "$readings" = "audio retrying" ] || fail "the output did not read one steady retrying: $readings"
[ -n "$until_ms" ] && [ "$until_ms" -le "$lost_limit_ms" ] ||
  fail "retrying only after ${until_ms:-never} ms"
told=$(grep -c 'no sound output' "$dir/tool.err")
echo "the loss was told $told time(s) on standard error"
[ "$told" -eq 1 ] || fail "the loss was told $told times, not once"

watch_output "$status_back_limit_ms" audio
echo "after the core continued the output read: $readings; audio ${until_ms:-never} ms after it"
case "$readings" in
  "retrying audio") ;;
  *) fail "the output did not come back to audio steadily: $readings" ;;
esac
sleep "$(awk -v c="$continued" -v n="$(now)" 'BEGIN { d = 4 - (n - c); print (d > 0 ? d : 0) }')"
[ "$(streams)" -eq 1 ] || fail "$(streams) streams of the player on the sink after the stall, not one"
ended=$(now)
stop_recorder
ask "close all"

# The recorder stood with the core: its file ends when the test ended it, and has no gap since
# the core continued.
length=$(soxi -D "$dir/stall.wav")
fault_at=$(awk -v l="$length" -v e="$ended" -v c="$continued" 'BEGIN { printf "%.2f", l - (e - c) }')
before=$(steady_sound_after "$dir/stall.wav" 0)
back=$(steady_sound_after "$dir/stall.wav" "$fault_at")
echo "recording $length s, the core continued at $fault_at s, sound from $before s and again from $back s"
if [ "$before" = none ] || awk -v b="$before" -v f="$fault_at" 'BEGIN { exit !(b + 0.5 > f) }'; then
  fail "no sound before the stall"
fi
if [ "$back" = none ]; then
  fail "the sound never came back after the stall"
else
  back_ms=$(awk -v b="$back" -v f="$fault_at" 'BEGIN { printf "%d", (b - f) * 1000 }')
  echo "sound back ${back_ms} ms after the core continued"
  [ "$back_ms" -le "$sound_back_limit_ms" ] || fail "the sound came back only after $back_ms ms"
fi

if [ "$failures" -ne 0 ]; then
  echo "PipeWire's logs:"; tail -n 10 "$dir"/pw*.log
  echo "brisola-mci's errors:"; tail -n 20 "$dir/tool.err"
  exit 1
fi
echo "One steady notice through the stall, and the sound came back by itself."
