#!/usr/bin/env bash
# JACK audio, chosen: brisola-mci --output jack plays a held organ chord into a private JACK
# server (jackd's dummy driver, a server name of the test's own), with a private PulseAudio
# null sink beside it as the sound server. The test
#   (a) finds the client "Brisola" with its two ports on the system's playback ports, and
#       records them (jack_rec): the chord is heard, and no stream is on the sound server;
#   (b) kills the JACK server (by its pid): the sound moves to the sound server, with a notice;
#   (c) starts it again under the same name: the sound comes back to JACK and leaves the sound
#       server;
#   (f) stops the JACK server (SIGSTOP) for a while: the sound server stands in, and JACK takes
#       the sound back once it continues;
#   (d) plays a second run with no output chosen: JACK is not used;
#   (e) plays a third with JACK chosen in the settings file, as the menu leaves it: on JACK.
# Usage: jack_test.sh <brisola-mci> <SoundFont>. Exit 77: skipped.
set -uo pipefail
tool=$1 soundfont=$2
# shellcheck source=../../../support/sandbox.sh
source "$(dirname "$0")/../../../support/sandbox.sh"
# shellcheck source=../../../support/checks.sh
source "$(dirname "$0")/../../../support/checks.sh"
need_tools jackd jack_lsp jack_rec pulseaudio pactl sox

fallback_limit_ms=3000  # from the kill to the stream on the sound server
return_limit_ms=3000    # from the new JACK server's answer to the ports on it again

dir=$(mktemp -d)
remove_at_exit "$dir"
use_own_config "$dir"
export JACK_DEFAULT_SERVER=brisola-test-$$
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d", (b - a) * 1000 }'; }

# JACK keeps a machine-wide table of a few servers: a server killed outright keeps its row
# until one of its name starts again, which this script does before it ends.
jack_pid=
start_jack() {
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 256 </dev/null >>"$dir/jackd.log" 2>&1 3>&- &
  jack_pid=$!
  track "$jack_pid"
  for _ in $(seq 200); do jack_lsp >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}
connected() {  # connected PORT OTHER: PORT is connected to OTHER
  jack_lsp -c 2>/dev/null | awk -v p="$1" -v o="$2" '
    /^[^ \t]/ { at = ($0 == p) } /^[ \t]/ { sub(/^[ \t]+/, ""); if (at && $0 == o) found = 1 }
    END { exit !found }'
}
on_jack() { connected Brisola:left system:playback_1 && connected Brisola:right system:playback_2; }
streams() { pactl list short sink-inputs 2>/dev/null | wc -l; }
one_stream() { [ "$(streams)" -eq 1 ]; }
no_stream() { [ "$(streams)" -eq 0 ]; }
# The RMS of SECONDS of Brisola's ports, recorded now.
jack_rms() {  # jack_rms SECONDS FILE
  jack_rec -f "$2" -d "$1" Brisola:left Brisola:right >/dev/null 2>&1 </dev/null
  sox "$2" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'
}
await() {  # await LIMIT_MS COMMAND...: sets waited_ms
  local limit=$1 since
  shift
  since=$(now)
  while :; do
    waited_ms=$(ms_between "$since" "$(now)")
    "$@" && return 0
    [ "$waited_ms" -ge "$limit" ] && return 1
    sleep 0.05
  done
}

start_jack || skip "jackd did not start: $(tail -3 "$dir/jackd.log")"
start_pulse "$dir" ci_sink || skip "PulseAudio did not start"
write_held_chord "$dir/chord.mid"

check "--output list names JACK" grep -qx $'jack\tJACK' <("$tool" --output list)

mkfifo "$dir/commands"
"$tool" --soundfont "$soundfont" --output jack <"$dir/commands" >"$dir/replies" 2>"$dir/tool.err" \
  3>&- &
player=$!
track "$player"
exec 3>"$dir/commands"
echo "open $dir/chord.mid alias song" >&3
echo "play song" >&3

echo "== (a) on JACK"
check "the ports Brisola:left and :right reach the system's playback" await 5000 on_jack
rms=$(jack_rms 1 "$dir/a.wav")
echo "RMS on JACK: $rms"
check "the chord is heard on JACK" lt 0.005 "${rms:-0}"
check "no stream on the sound server" no_stream

echo "== (b) the JACK server is killed"
stop_pid "$jack_pid" KILL
killed=$(now)
check "the sound moves to the sound server" await "$fallback_limit_ms" one_stream
echo "on the sound server $(ms_between "$killed" "$(now)") ms after the kill"
sleep 0.5
# The tool tells it as it answers a command.
echo "status song mode" >&3
sleep 0.3
check "the notice says so" grep -q "JACK does not answer: the sound goes through the sound server" \
  "$dir/tool.err"

echo "== (c) the JACK server starts again"
start_jack || { echo "FAIL the second JACK server did not start"; exit 1; }
check "the sound comes back to JACK" await "$return_limit_ms" on_jack
echo "back on JACK ${waited_ms} ms after the server answered"
check "and leaves the sound server" await 2000 no_stream
rms=$(jack_rms 1 "$dir/c.wav")
echo "RMS on JACK again: $rms"
check "the chord is heard on JACK again" lt 0.005 "${rms:-0}"

echo "== (f) the JACK server stops for a while"
kill -STOP "$jack_pid"
stopped=$(now)
check "the sound moves to the sound server" await "$fallback_limit_ms" one_stream
echo "on the sound server $(ms_between "$stopped" "$(now)") ms after the server stopped"
sleep 1
kill -CONT "$jack_pid"
check "the sound comes back to JACK as it continues" await "$return_limit_ms" no_stream
echo "back on JACK ${waited_ms} ms after the server continued"
rms=$(jack_rms 1 "$dir/f.wav")
echo "RMS on JACK after the stop: $rms"
check "the chord is heard on JACK after the stop" lt 0.005 "${rms:-0}"
echo "close all" >&3
exec 3>&-
wait "$player"
forget "$player"

echo "== (d) nothing chosen"
"$tool" --soundfont "$soundfont" "open $dir/chord.mid alias song" "play song" "wait 1500" \
  >/dev/null 2>&1 3>&- &
player=$!
track "$player"
sleep 1
check "the sound goes to the sound server" one_stream
check "not to JACK" bash -c '! jack_lsp 2>/dev/null | grep -q "^Brisola:"'
wait "$player"
forget "$player"

echo "== (e) JACK chosen in the settings file"
mkdir -p "$XDG_CONFIG_HOME/brisola"
echo "output = jack" >"$XDG_CONFIG_HOME/brisola/sequencer.conf"
"$tool" --soundfont "$soundfont" "open $dir/chord.mid alias song" "play song" "wait 2500" \
  >/dev/null 2>&1 3>&- &
player=$!
track "$player"
check "the sound goes to JACK" await 2000 on_jack
check "not to the sound server" no_stream
wait "$player"
forget "$player"
stop_pid "$jack_pid"

if [ "$failures" -ne 0 ]; then
  echo "jackd's log:"; tail -20 "$dir/jackd.log"
  echo "brisola-mci's errors:"; tail -20 "$dir/tool.err"
  exit 1
fi
echo "JACK played, the sound server stood in while JACK was gone, and JACK took it back."
