#!/usr/bin/env bash
# End to end: what the real program makes of its arguments, on a private session bus and
# sound server. --help and --version answer when no file has that name; every other argument
# is a song's, never a toolkit option; a hand-off of files of which none is a song leaves the
# song playing; names that are not UTF-8 reach the running player whole.
# Usage: arguments_e2e.sh BRISOLA DEMO_SONG OUT_DIR. Exits 77 (skipped) when a tool is missing.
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
wait_for() {  # wait_for TEXT COMMAND...: up to 10 s for the command's output to be TEXT
  local want=$1
  shift
  for _ in $(seq 200); do [ "$("$@" 2>/dev/null)" = "$want" ] && return 0; sleep 0.05; done
  return 1
}
p() { playerctl -p brisola "$@"; }

# --- the options, with no bus and nothing to play --------------------------------------------------
help=$(cd "$out/songs" && DBUS_SESSION_BUS_ADDRESS=disabled: timeout 10 "$brisola" --help) && status=0 ||
  status=$?
check "--help exits 0" test "$status" = 0
check "--help prints the usage" test "${help%%$'\n'*}" = "Usage: brisola [FILE...]"
version=$(cd "$out/songs" && DBUS_SESSION_BUS_ADDRESS=disabled: timeout 10 "$brisola" --version) &&
  status=0 || status=$?
check "--version exits 0 and prints the version" test "$status:$version" = "0:Brisola 0.0.0.1"

# --- a player on the bus ----------------------------------------------------------------------------
start_session_bus "$out"
use_own_config "$out"
start_pulse "$out" arguments_sink || { echo "PulseAudio did not start"; exit 1; }
cd "$out/songs"
cp "$demo" ./-reverse
cp "$demo" ./--help
cp "$demo" ./demo.mid
cp "$demo" "./caf"$'\xe9'".mid"
here=$(pwd)
"$brisola" -reverse >"$out/brisola.log" 2>&1 &
app=$!
track "$app"
check "a file named -reverse is a song, not an option" wait_for "file://$here/-reverse" p metadata xesam:url
check "and it plays" wait_for Playing p status

handed() { timeout 10 "$brisola" "$@" >>"$out/handed.log" 2>&1; }
check "a hand-off of a file named --help" handed --help
check "plays that file" wait_for "file://$here/--help" p metadata xesam:url
check "a hand-off of a missing file" handed nothere.mid
sleep 0.5
check "leaves the song playing" wait_for "Playing file://$here/--help" \
  sh -c 'echo "$(playerctl -p brisola status) $(playerctl -p brisola metadata xesam:url)"'
check "a hand-off of a name that is not UTF-8" handed "caf"$'\xe9'".mid"
check "plays that very file" wait_for "file://$here/caf%E9.mid" p metadata xesam:url
check "a hand-off of a song and a missing file" handed demo.mid nothere.mid
check "plays the song" wait_for "file://$here/demo.mid" p metadata xesam:url
check "and it plays" wait_for Playing p status

stop_pid "$app"
[ "$failures" = 0 ]
