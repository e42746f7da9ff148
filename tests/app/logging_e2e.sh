#!/usr/bin/env bash
# End to end: the real program's logging categories on a private session bus and sound
# server. By default it writes none of its own lines; with QT_LOGGING_RULES turning
# brisola.* on, standard error tells the song's load, the command strings and their replies,
# the SoundFont loaded, the transport and the media controls' calls.
# Usage: logging_e2e.sh BRISOLA DEMO_SONG OUT_DIR. Exits 77 (skipped) when a tool is missing.
set -euo pipefail
brisola=$1
demo=$2
out=$3

# shellcheck source=../support/sandbox.sh
source "$(dirname "$0")/../support/sandbox.sh"
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
need_tools dbus-daemon playerctl pulseaudio pactl

rm -rf "$out"
mkdir -p "$out/songs"
export QT_QPA_PLATFORM=offscreen
unset QT_LOGGING_RULES QT_MESSAGE_PATTERN
wait_for() {  # wait_for TEXT COMMAND...: up to 10 s for the command's output to be TEXT
  local want=$1
  shift
  for _ in $(seq 200); do [ "$("$@" 2>/dev/null)" = "$want" ] && return 0; sleep 0.05; done
  return 1
}
p() { playerctl -p brisola "$@"; }

start_session_bus "$out"
use_own_config "$out"
start_pulse "$out" logging_sink || { echo "PulseAudio did not start"; exit 1; }
cp "$demo" "$out/songs/demo.mid"
song=$out/songs/demo.mid

# Plays the song, pauses it through the media controls and ends; its standard error in FILE.
run() {  # run FILE [VARIABLE=VALUE...]
  local log=$1
  shift
  env "$@" "$brisola" "$song" 2>"$log" &
  local app=$!
  track "$app"
  wait_for Playing p status || echo "the song never played"
  p pause
  wait_for Paused p status || echo "the song never paused"
  stop_pid "$app"
}
has() { grep -qF -- "$2" "$1"; }  # has FILE TEXT

run "$out/quiet.log"
check "silent by default" sh -c "! grep -q '^brisola\.' '$out/quiet.log'"

run "$out/told.log" QT_LOGGING_RULES='brisola.*.debug=true'
log=$out/told.log
check "the load is told" has "$log" "brisola.window: load $song: opened"
check "and the open command with its reply" has "$log" "brisola.commands: \"open "
check "the SoundFont loaded" has "$log" "brisola.engine: SoundFont loaded: "
check "the play command" grep -qE '^brisola\.commands: "play [^"]*" -> 0' "$log"
check "the play itself" has "$log" "brisola.engine: play from "
check "a status asked again with the same answer is told once" \
  test "$(grep -c '^brisola\.commands: "status midifile mode" -> 0 "playing"$' "$log")" = 1
check "the media controls' call" has "$log" "brisola.desktop: D-Bus Pause"
check "and the pause it made" has "$log" "brisola.engine: pause"

# One area alone: the rest stay silent.
run "$out/one.log" QT_LOGGING_RULES='brisola.engine.debug=true'
check "one category on tells its own lines" has "$out/one.log" "brisola.engine: play from "
check "and no other's" sh -c "! grep -v '^brisola\.engine: ' '$out/one.log' | grep -q '^brisola\.'"

[ "$failures" = 0 ] || { echo "--- told:"; cat "$log"; exit 1; }
