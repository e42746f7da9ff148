#!/usr/bin/env bash
# The output tells what is true on a sound server whose null sink nothing records: such a sink
# runs at up to 2 s of latency, so that every new stream waits after its first buffer, and
# now and then one that plays. brisola-mci plays a song again and again, the sound card
# closing while idle in between, and its output is polled every 20 ms:
#   (a) while it plays it reads audio, never retrying, and the song's clock keeps time;
#   (b) while the card sleeps it reads asleep;
#   (c) after the server is killed and a new one starts, it reads retrying until it is back,
#       then audio without flipping, and the server holds one stream of the player at most.
# Usage: bare_sink_test.sh <brisola-mci> <SoundFont> <song>. Exit 77: skipped.
set -uo pipefail
tool=$1 soundfont=$2 song=$3
# shellcheck source=../../../support/sandbox.sh
source "$(dirname "$0")/../../../support/sandbox.sh"
# shellcheck source=../../../support/checks.sh
source "$(dirname "$0")/../../../support/checks.sh"
need_tools pulseaudio pactl

plays=${BARE_SINK_PLAYS:-12}
play_ms=2000
# The song's clock against the wall clock, after a play: the song stands where the sink has
# taken it, and the stream holds up to 151 ms ahead of that, which a sink nothing records takes
# in long strides.
clock_slack_ms=400
back_limit_ms=1500   # from the new server's start to the output reading audio

dir=$(mktemp -d)
remove_at_exit "$dir"
use_own_config "$dir"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
ms_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%d", (b - a) * 1000 }'; }

start_pulse "$dir" bare_sink || skip "PulseAudio did not start"
coproc player { "$tool" --soundfont "$soundfont" 2>"$dir/tool.err"; }
track "$player_PID"
ask() {
  echo "$1" >&"${player[1]}"
  read -r -t 5 reply <&"${player[0]}" || reply="(no reply)"
}
# Polls the output for MS milliseconds; sets 'seen' to the readings in order, each once.
watch_output() {  # watch_output MS
  local since last=
  since=$(now)
  seen=
  while [ "$(ms_since "$since")" -lt "$1" ]; do
    ask "status s output"
    [ "$reply" != "$last" ] && seen="$seen $reply" && last=$reply
    sleep 0.02
  done
  seen=${seen# }
}

ask "open $song alias s"
[ -z "$reply" ] || { echo "FAILED: open: $reply"; exit 1; }

echo "== (a, b) $plays plays of $play_ms ms, the card asleep in between"
false_plays=0 worst_lag=0
for ((i = 1; i <= plays; i++)); do
  ask "seek s to 0"
  started=$(now)
  ask "play s"
  watch_output "$play_ms"
  [ "$seen" = audio ] || { false_plays=$((false_plays + 1)); echo "play $i read: $seen"; }
  ask "status s position"
  lag=$(awk -v p="$reply" -v e="$(ms_since "$started")" 'BEGIN { d = e - p; printf "%d", d < 0 ? -d : d }')
  [ "$lag" -gt "$worst_lag" ] && worst_lag=$lag
  ask "stop s"
  watch_output 1400
  [ "${seen##* }" = asleep ] || fail "idle after play $i the output read: $seen"
done
echo "$false_plays of $plays plays read anything but audio; the clock was off by $worst_lag ms at most"
[ "$false_plays" -eq 0 ] || fail "the output said what was not true while the song played"
[ "$worst_lag" -le "$clock_slack_ms" ] || fail "the song's clock was $worst_lag ms off"

echo "== (c) the server is killed and a new one starts on the same socket"
ask "play s"
sleep 1
stop_pid "$pulse_pid" KILL
sleep 0.5
start_pulse "$dir" bare_sink || { fail "the second server did not start"; exit 1; }
restarted=$(now)
back_ms= most=0 readings= last=
while [ "$(ms_since "$restarted")" -lt 3000 ]; do
  ask "status s output"
  if [ "$reply" != "$last" ]; then readings="$readings $reply"; last=$reply; fi
  [ -z "$back_ms" ] && [ "$reply" = audio ] && back_ms=$(ms_since "$restarted")
  streams=$(pactl list short sink-inputs 2>/dev/null | grep -c .)
  [ "$streams" -gt "$most" ] && most=$streams
  sleep 0.02
done
echo "after the restart the output read:$readings; audio ${back_ms:-never} ms after it; $most stream(s) at most"
[ -n "$back_ms" ] && [ "$back_ms" -le "$back_limit_ms" ] || fail "not back within $back_limit_ms ms"
case "${readings# }" in
  audio | "retrying audio") ;;
  *) fail "the output flipped: $readings" ;;
esac
[ "$most" -le 1 ] || fail "$most streams of the player at once"

ask "close all"
if [ "$failures" -ne 0 ]; then
  echo "PulseAudio's log:"; tail -20 "$dir/pa.log"
  exit 1
fi
echo "The output told what was true throughout."
