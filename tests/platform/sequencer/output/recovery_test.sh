#!/usr/bin/env bash
# The sound comes back after faults of a real sound server. brisola-mci plays a held organ
# chord into a private PulseAudio null sink whose monitor is recorded, while the test
#   (a) stops the server (SIGSTOP) for a while and lets it continue,
#   (b) kills the server and starts a new one on the same socket,
#   (c) ends brisola-mci while the server is stopped.
# The recordings show when the sound came back; the tool must exit within a few seconds.
# The player's stream is one, named as ours and known for music, before and after.
# With "pulse-only" ALSA has no route to the server (a machine without the ALSA bridge), so
# the sound reaches the server by its own protocol alone.
# Usage: recovery_test.sh <brisola-mci> <SoundFont> [pulse-only]. Exit 77: skipped.
set -uo pipefail
tool=$1 soundfont=$2 route=${3:-}
# shellcheck source=../../../support/sandbox.sh
source "$(dirname "$0")/../../../support/sandbox.sh"
# shellcheck source=../../../support/checks.sh
source "$(dirname "$0")/../../../support/checks.sh"
need_tools pulseaudio pactl parecord sox soxi

# Generous for a loaded two-core machine; the fault itself is the only thing timed tightly.
stall_seconds=1
sound_back_limit_ms=2000     # after the stalled server continues
reconnect_limit_ms=2500      # from the new server's start to the player's stream on it
heard_back_limit_ms=4500     # the same, heard (the recorder itself is deaf for about 2 s)
exit_limit_ms=5000           # ending the tool with the server stopped
status_back_limit_ms=4000    # until the output reads audio again after a fault

dir=$(mktemp -d)
remove_at_exit "$dir"
use_own_config "$dir"
player=
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
if [ "$route" = pulse-only ]; then
  echo 'pcm.!default { type null }' >"$dir/alsa.conf"
  export ALSA_CONFIG_PATH=$dir/alsa.conf
fi
# One stream of the player's on the sink, as the desktop's mixer shows it.
check_stream() {  # check_stream WHEN
  local count
  count=$(pactl list short sink-inputs | wc -l)
  [ "$count" -eq 1 ] || fail "$1: $count streams on the sink, not one"
  local property
  for property in 'application.name = "Brisola"' 'application.icon_name = "brisola"' \
    'media.role = "music"' 'media.name = "chord.mid"'; do
    pactl list sink-inputs | grep -qF "$property" || fail "$1: the stream has no $property"
  done
}
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d", (b - a) * 1000 }'; }

start_server() { start_pulse "$dir" ci_sink && server=$pulse_pid; }
sent=0
send() {
  echo "$1" >&3
  sent=$((sent + 1))
}
# Sends a command and sets 'reply' to its answer (each command gets one line).
ask() {
  send "$1"
  for _ in $(seq 250); do
    [ "$(wc -l <"$dir/replies")" -ge "$sent" ] && break
    sleep 0.02
  done
  reply=$(sed -n "${sent}p" "$dir/replies")
}
# Asks for the output until it reads WANT or LIMIT_MS have passed; sets 'waited_ms'.
await_output() {  # await_output WANT LIMIT_MS
  local since
  since=$(now)
  while :; do
    ask "status song output"
    waited_ms=$(ms_between "$since" "$(now)")
    [ "$reply" = "$1" ] && return 0
    [ "$waited_ms" -ge "$2" ] && return 1
    sleep 0.1
  done
}

write_held_chord "$dir/chord.mid"

if ! start_server; then
  echo "SKIPPED: PulseAudio did not start"; tail -5 "$dir/pa.out" "$dir/pa.log" 2>/dev/null
  exit 77
fi
start_recorder ci_sink "$dir/stall.wav"
sleep 2.5
mkfifo "$dir/commands"
"$tool" --soundfont "$soundfont" <"$dir/commands" >"$dir/replies" 2>"$dir/tool.err" &
player=$!
track "$player"
exec 3>"$dir/commands"
send "open $dir/chord.mid alias song"
send "play song"
sleep 2
check_stream "playing"

echo "== (a) the server stops for $stall_seconds s"
kill -STOP "$server"
stopped=$(now)
sleep 0.45
# Answered at once, though the server is frozen; the output is found lost after 400 ms.
await_output retrying "$(awk -v s="$stall_seconds" 'BEGIN { printf "%d", (s - 0.45) * 1000 - 50 }')" ||
  fail "during the stall the output read \"$reply\", not retrying"
sleep "$(awk -v s="$stall_seconds" -v a="$stopped" -v n="$(now)" 'BEGIN { d = s - (n - a); print (d > 0 ? d : 0) }')"
kill -CONT "$server"
continued=$(now)
await_output audio "$status_back_limit_ms" ||
  fail "$waited_ms ms after the stall the output still read \"$reply\", not audio"
echo "the output reads audio ${waited_ms} ms after the server continued"
sleep "$(awk -v c="$continued" -v n="$(now)" 'BEGIN { d = 3 - (n - c); print (d > 0 ? d : 0) }')"
ended=$(now)
stop_recorder
length=$(soxi -D "$dir/stall.wav")
fault_at=$(awk -v l="$length" -v e="$ended" -v c="$continued" 'BEGIN { printf "%.2f", l - (e - c) }')
before=$(steady_sound_after "$dir/stall.wav" 0)
back=$(steady_sound_after "$dir/stall.wav" "$fault_at")
echo "recording $length s, the server continued at $fault_at s, sound from $before s and again from $back s"
if [ "$before" = none ] || awk -v b="$before" -v f="$fault_at" 'BEGIN { exit !(b + 1 > f) }'; then
  fail "no sound before the stall"
fi
if [ "$back" = none ]; then
  fail "the sound never came back after the stall"
else
  stall_ms=$(awk -v b="$back" -v f="$fault_at" 'BEGIN { printf "%d", (b - f) * 1000 }')
  echo "sound back ${stall_ms} ms after the server continued"
  [ "$stall_ms" -le "$sound_back_limit_ms" ] || fail "the sound came back only after $stall_ms ms"
fi

echo "== (b) the server is killed and a new one starts on the same socket"
stop_pid "$server" KILL
sleep 0.5
if ! start_server; then fail "the second server did not start"; exit 1; fi
restarted=$(now)
start_recorder ci_sink "$dir/restart.wav"
reconnected=
for _ in $(seq 100); do
  if [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]; then reconnected=$(now); break; fi
  sleep 0.05
done
if [ -z "$reconnected" ]; then
  fail "the player never connected to the new server"
else
  reconnect_ms=$(ms_between "$restarted" "$reconnected")
  echo "the player's stream is on the new server ${reconnect_ms} ms after it started"
  [ "$reconnect_ms" -le "$reconnect_limit_ms" ] || fail "reconnected only after $reconnect_ms ms"
fi
await_output audio "$status_back_limit_ms" ||
  fail "$waited_ms ms after the restart the output still read \"$reply\", not audio"
sleep "$(awk -v r="$restarted" -v n="$(now)" 'BEGIN { d = 4.5 - (n - r); print (d > 0 ? d : 0) }')"
check_stream "on the new server"
ended=$(now)
stop_recorder
length=$(soxi -D "$dir/restart.wav")
heard=$(steady_sound_after "$dir/restart.wav" 0)
if [ "$heard" = none ]; then
  fail "nothing heard from the new server"
else
  heard_ms=$(awk -v l="$length" -v e="$ended" -v h="$heard" -v r="$restarted" \
    'BEGIN { printf "%d", (e - (l - h) - r) * 1000 }')
  echo "heard on the new server ${heard_ms} ms after it started (its recorder started then too)"
  [ "$heard_ms" -le "$heard_back_limit_ms" ] || fail "heard only after $heard_ms ms"
fi

echo "== (c) the tool ends while the server is stopped"
kill -STOP "$server"
sleep 0.5
asked=$(now)
send "close all"
exec 3>&-
for _ in $(seq 200); do kill -0 "$player" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$player" 2>/dev/null; then
  fail "brisola-mci still runs $(ms_between "$asked" "$(now)") ms after its input ended"
else
  wait "$player"; status=$?; forget "$player"; player=
  exit_ms=$(ms_between "$asked" "$(now)")
  echo "brisola-mci exited with $status ${exit_ms} ms after its input ended"
  [ "$status" -eq 0 ] || fail "brisola-mci exited with $status"
  [ "$exit_ms" -le "$exit_limit_ms" ] || fail "exit took $exit_ms ms"
fi
kill -CONT "$server"

if [ "$failures" -ne 0 ]; then
  echo "PulseAudio's log:"; tail -20 "$dir/pa.log"
  echo "brisola-mci's errors:"; tail -20 "$dir/tool.err"
  exit 1
fi
echo "The sound came back after every fault."
