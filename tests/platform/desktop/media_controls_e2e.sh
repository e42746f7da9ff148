#!/usr/bin/env bash
# End to end: the real program on a private session bus, in a real X server, playing into
# PulseAudio's null sink, driven by the desktop's own client, playerctl. Checks what a desktop
# shows (status, metadata, position; a song at its end paused there, as the window shows it),
# what it does (pause silences, play resumes, a seek, stop, open another file, play after the
# end starts again), what a user hears, that a second launch plays in the first window
# with one stream on the sound server, that files given together play one after another, that
# a repeated song plays on past its end and a rate runs the song's time faster (LoopStatus,
# Rate), that a rate or volume that is no number changes nothing and a volume reads back as it
# was set, and that the volume, repeat and rate set are there again after a restart.
# Usage: media_controls_e2e.sh BRISOLA OUT_DIR. Exits 77 (skipped) when a tool is missing.
set -euo pipefail
brisola=$1
out=$2

# shellcheck source=../../support/sandbox.sh
source "$(dirname "$0")/../../support/sandbox.sh"
# shellcheck source=../../support/checks.sh
source "$(dirname "$0")/../../support/checks.sh"
need_tools Xvfb dbus-daemon dbus-monitor dbus-send gdbus playerctl pulseaudio pactl parecord sox

rm -rf "$out"
mkdir -p "$out"
between() { awk "BEGIN { exit !($2 <= $1 && $1 <= $3) }"; }
# Waits up to 10 s for a command's output to be the text given.
wait_for() {  # wait_for TEXT COMMAND...
  local want=$1
  shift
  for _ in $(seq 200); do [ "$("$@" 2>/dev/null)" = "$want" ] && return 0; sleep 0.05; done
  return 1
}

# --- X server, session bus, sound server --------------------------------------------------------
start_xvfb "$out"
start_session_bus "$out"
use_own_config "$out"
# The sequencer's settings of its own, never the user's; lines of the user's own are kept.
settings=$XDG_CONFIG_HOME/brisola/sequencer.conf
mkdir -p "$(dirname "$settings")"
printf '# mine\nreverb = large\n' >"$settings"
start_pulse "$out" mpris_sink || { echo "PulseAudio did not start"; exit 1; }
start_recorder mpris_sink "$out/heard.wav"
sleep 2.5  # the recorder gets no data for its first seconds

# --- songs: an organ note on every beat at 120 beats a minute, so a song resumed anywhere is
# heard again within half a second; "Long Song" is named in its first track ----------------------
# beats FILE SECONDS [TRACK_NAME]
beats() {
  python3 - "$@" <<'PY'
import struct, sys
path, seconds = sys.argv[1], int(sys.argv[2])
name = sys.argv[3].encode() if len(sys.argv) > 3 else b""
def varlen(n):
    out = [n & 0x7F]
    while n > 0x7F:
        n >>= 7
        out.insert(0, (n & 0x7F) | 0x80)
    return bytes(out)
events = b""
if name:
    events += b"\0\xff\x03" + varlen(len(name)) + name
events += b"\0\xff\x51\x03\x07\xa1\x20" + b"\0\xc0\x13"
for beat in range(seconds * 2):
    events += (b"\0" if beat == 0 else varlen(40)) + b"\x90\x3c\x64" + varlen(440) + b"\x80\x3c\x40"
events += varlen(40) + b"\xff\x2f\0"
with open(path, "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(events)) + events)
PY
}
long="$out/Long Song.mid"
other="$out/other.mid"
short1="$out/short one.mid"
short2="$out/short two.mid"
beats "$long" 30 "Long Tune"
beats "$other" 30
beats "$short1" 2
beats "$short2" 30

p() { playerctl -p brisola "$@"; }
# A double property of the Player interface to the last bit (gdbus prints 17 digits where
# playerctl and dbus-send print 6), and a test that it is the very double a decimal names.
exact() {  # exact NAME
  gdbus call --session --dest org.mpris.MediaPlayer2.brisola --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1" | tr -d '(<>,)'
}
is_double() { awk "BEGIN { exit !($1 == $2) }"; }
# RMS level of the recording between two wall-clock times (mapped from its end), with a margin
# for the output's latency; set t_end first.
level() {
  local length from to
  length=$(soxi -D "$out/heard.wav")
  from=$(awk "BEGIN { print $length - ($t_end - $1) + 0.25 }")
  to=$(awk "BEGIN { print $length - ($t_end - $2) - 0.1 }")
  sox "$out/heard.wav" -n trim "$from" "=$to" stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'
}

# What the player announces: its signals, one line each.
dbus-monitor --session "type='signal',path='/org/mpris/MediaPlayer2'" >"$out/signals.log" 2>&1 &
track $!
sleep 0.3
# Whether a signal came whose text holds every given word, in order, since line $1.
signalled() {  # signalled FROM_LINE WORD...
  local from=$1
  shift
  local pattern
  pattern=$(printf '%s.*' "$@")
  for _ in $(seq 40); do
    tail -n +"$from" "$out/signals.log" | tr '\n' ' ' | sed 's/signal time=/\n/g' |
      grep -q -- "$pattern" && return 0
    sleep 0.05
  done
  return 1
}
lines() { wc -l <"$out/signals.log"; }

# --- the player on the bus -----------------------------------------------------------------
"$brisola" "$long" >"$out/brisola.log" 2>&1 &
app=$!
track "$app"
check "the player appears on the bus as brisola" wait_for brisola playerctl -l
check "it plays the song it was started with" wait_for Playing p status
check "its title is the first track's name" test "$(p metadata xesam:title)" = "Long Tune"
check "its length is 30 s in microseconds" test "$(p metadata mpris:length)" = 30000000
check "its url is the file's" test "$(p metadata xesam:url)" = "file://$out/Long%20Song.mid"
check "its identity is Brisola" test "$(dbus-send --session --print-reply \
  --dest=org.mpris.MediaPlayer2.brisola /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get \
  string:org.mpris.MediaPlayer2 string:Identity | awk -F'"' '/string/ { print $2 }')" = Brisola
sleep 1
t_play0=$(now)
sleep 1.5
t_play1=$(now)

mark=$(lines)
p pause
check "pause reads Paused" wait_for Paused p status
check "and says so with PropertiesChanged" signalled "$mark" PropertiesChanged PlaybackStatus Paused
t_pause0=$(now)
sleep 0.2  # the position is the slider's, which the next tick of the window brings up to date
paused_at=$(p position)
sleep 1.5
t_pause1=$(now)
check "the position stands still while paused" test "$(p position)" = "$paused_at"

p play
check "play reads Playing" wait_for Playing p status
t_resume0=$(now)
sleep 1.5
t_resume1=$(now)
resumed_at=$(p position)
check "play goes on from the paused place ($paused_at -> $resumed_at)" \
  between "$resumed_at" "$(awk "BEGIN { print $paused_at + 1.2 }")" "$(awk "BEGIN { print $paused_at + 4 }")"

check "the volume starts at full" test "$(p volume)" = 1.000000
# On the volume's curve the gain goes with the cube: 0.63 is a quarter of full's level.
p volume 0.63
check "a volume set reads back" test "$(p volume)" = 0.630000
check "as the value given, not the float that holds it ($(exact Volume))" \
  is_double "$(exact Volume)" 0.63
t_quiet0=$(now)
sleep 1.5
t_quiet1=$(now)
p volume 0.9

mark=$(lines)
p position 20
sleep 0.3
check "the seek is announced with Seeked" signalled "$mark" Seeked "int64 20"
check "position 20 seeks there and plays on ($(p position))" between "$(p position)" 20.1 23
check "it still plays after the seek" test "$(p status)" = Playing

p stop
check "stop reads Stopped" wait_for Stopped p status
t_stop0=$(now)
sleep 1.5
t_stop1=$(now)

mark=$(lines)
p open "file://$other"
check "open plays the other file" wait_for "file://$other" p metadata xesam:url
check "the new song's metadata is announced" signalled "$mark" PropertiesChanged Metadata other.mid
check "the other file plays" wait_for Playing p status
check "a file with no track name is titled by its name" test "$(p metadata xesam:title)" = other.mid

# --- a second launch plays in the first window -----------------------------------------------
t0=$(now)
status=0
"$brisola" "file://$out/short%20one.mid" "$short2" >"$out/second.log" 2>&1 || status=$?
t1=$(now)
check "the second launch ends at once with status 0 ($(awk "BEGIN { print $t1 - $t0 }") s)" \
  test "$status" = 0
check "the running player plays the first handed-over file" \
  wait_for "file://$out/short%20one.mid" p metadata xesam:url
check "and can go on to the next" test "$(dbus-send --session --print-reply \
  --dest=org.mpris.MediaPlayer2.brisola /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get \
  string:org.mpris.MediaPlayer2.Player string:CanGoNext | awk '/boolean/ { print $3 }')" = true
check "one player on the bus" test "$(playerctl -l | wc -l)" = 1
streams=$(pactl list short sink-inputs | wc -l)
check "one stream on the sound server ($streams)" test "$streams" = 1
check "at the end of the first the queued one plays" \
  wait_for "file://$out/short%20two.mid" p metadata xesam:url
check "and it plays" wait_for Playing p status
p previous
check "previous goes back to the first" wait_for "file://$out/short%20one.mid" p metadata xesam:url
status=0
timeout 10 "$brisola" >"$out/third.log" 2>&1 || status=$?
check "a launch without files ends too, with status 0" test "$status" = 0
check "and changes nothing" test "$(p metadata xesam:url)" = "file://$out/short%20one.mid"

# --- repeat and speed ------------------------------------------------------------------------------
prop() {  # prop NAME: a property of the Player interface, as dbus-send prints its value
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.brisola /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:"$1" |
    awk 'NR > 1 { print $NF }' | tr -d '"'
}
set_double() {  # set_double NAME VALUE: a property of the Player interface
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.brisola /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player string:"$1" \
    variant:double:"$2" >/dev/null
}
set_rate() { set_double Rate "$1"; }
check "the repeat is off at first" test "$(p loop)" = None
mark=$(lines)
p loop Track
check "loop Track reads back" test "$(p loop)" = Track
check "and is announced" signalled "$mark" PropertiesChanged LoopStatus Track
check "and kept in the settings file" wait_for "repeat = song" grep -x "repeat = song" "$settings"
sleep 3  # past the end of the two-second song
check "the song plays again rather than the next" \
  test "$(p metadata xesam:url) $(p status)" = "file://$out/short%20one.mid Playing"
t_loop0=$(now)
sleep 1.5
t_loop1=$(now)
p loop None
check "loop None reads back" test "$(p loop)" = None
check "and the queue goes on to the next at the song's end" \
  wait_for "file://$out/short%20two.mid" p metadata xesam:url
p loop Playlist
check "loop Playlist reads back" test "$(p loop)" = Playlist
p loop None

check "the slowest rate is 0.25" test "$(prop MinimumRate)" = 0.25
check "the fastest rate is 4" test "$(prop MaximumRate)" = 4
check "the rate is 1 at first" test "$(prop Rate)" = 1
set_rate 2
check "a rate set reads back" test "$(prop Rate)" = 2
check "and is kept in the settings file" wait_for "speed = 2" grep -x "speed = 2" "$settings"
t_fast0=$(now)
from=$(p position)
sleep 2
to=$(p position)
t_fast1=$(now)
fast=$(awk "BEGIN { print ($to - $from) / ($t_fast1 - $t_fast0) }")
check "at rate 2 the song's time runs twice as fast ($fast)" between "$fast" 1.7 2.3
set_rate 1
check "and back at 1" test "$(prop Rate)" = 1
set_rate nan
for volume in nan inf -inf; do set_double Volume "$volume"; done
check "a rate that is no number, and a volume that is none or infinite, change nothing" \
  test "$(prop Rate) $(p volume)" = "1 0.900000"
check "the volume reads back as it was set ($(exact Volume))" is_double "$(exact Volume)" 0.9

# --- a song's end: Play stays selected with the thumb at the end, and the controls say so -------
url_and_status() { echo "$(p metadata xesam:url) $(p status)"; }
p open "file://$short1"
check "a song opened alone plays" wait_for "file://$out/short%20one.mid Playing" url_and_status
check "at its end it reads Paused" wait_for Paused p status
# The position is the slider's, which the next tick of the window brings up to date.
check "with its position at its length" wait_for "$(p metadata mpris:length)" prop Position
p play
check "play starts it again" wait_for Playing p status
sleep 0.2
check "from the start ($(p position))" between "$(p position)" 0 1

# --- the volume is remembered --------------------------------------------------------------------
# A slider dragged: many changes, written once they stop, with the user's own lines kept.
mark=$(lines)
for volume in 0.21 0.25 0.3 0.35; do p volume "$volume"; done
check "the volume is announced with PropertiesChanged" \
  signalled "$mark" PropertiesChanged Volume "double 0.35"
check "the last volume reaches the settings file, as the gain (full times its cube)" \
  wait_for "volume = 0.0214375" grep -x "volume = 0.0214375" "$settings"

# --- quit ----------------------------------------------------------------------------------------
quit() {  # quit PID: ends the player through its media controls; true when it ends with 0
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.brisola /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Quit >/dev/null
  local status=0
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$1" 2>/dev/null; then status=running; else wait "$1" || status=$?; fi
  test "$status" = 0
}
p volume 0.4  # and quit at once: written on the way out at the latest
check "Quit ends the player (status 0)" quit "$app"
check "a volume changed just before quitting is remembered" grep -qx "volume = 0.032" "$settings"
"$brisola" "$other" >"$out/restarted.log" 2>&1 &
app=$!
track "$app"
check "the player starts again" wait_for Playing p status
check "with the volume it had ($(p volume))" test "$(p volume)" = 0.400000
p volume 0.9
check "and ends again" quit "$app"
check "the settings keep the user's lines and the last volume, speed and repeat" \
  test "$(cat "$settings")" = "# mine
reverb = large
volume = 0.3645
repeat = off
speed = 1"

# --- no session bus: the player plays as ever, and says nothing about it -----------------------
DBUS_SESSION_BUS_ADDRESS=unix:path=$out/no-bus "$brisola" "$other" >"$out/no-bus.log" 2>&1 &
alone=$!
track "$alone"
check "without a bus it plays on its own" wait_for 1 sh -c 'pactl list short sink-inputs | wc -l'
check "and says nothing of the bus" test -z "$(grep -i 'bus' "$out/no-bus.log")"
kill "$alone"
wait "$alone" 2>/dev/null || true
check "its stream goes with it" wait_for 0 sh -c 'pactl list short sink-inputs | wc -l'

# --- the name taken by another program: the player plays on its own, without media controls --
if /usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null; then
  /usr/bin/python3 - <<'PY' >"$out/squatter.log" 2>&1 &
from gi.repository import Gio, GLib
Gio.bus_own_name(Gio.BusType.SESSION, "org.mpris.MediaPlayer2.brisola",
                 Gio.BusNameOwnerFlags.NONE, None, None, None)
GLib.MainLoop().run()
PY
  squatter=$!
  track "$squatter"
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.mpris.MediaPlayer2.brisola 2>/dev/null |
      grep -q true && break
    sleep 0.05
  done
  "$brisola" "$other" >"$out/squatted.log" 2>&1 &
  squatted=$!
  track "$squatted"
  check "with the name taken it plays on its own" wait_for 1 sh -c 'pactl list short sink-inputs | wc -l'
  check "and says nothing of the bus" test -z "$(grep -i 'bus' "$out/squatted.log")"
  kill "$squatted" "$squatter"
  wait "$squatted" 2>/dev/null || true
else
  echo "note: no Python GObject, the taken name is not checked"
fi

# --- two launches at once (two files opened together by a script): one player ------------------
name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.mpris.MediaPlayer2.brisola 2>/dev/null |
    awk '/boolean/ { print $2 }'
}
wait_for false name_owned || echo "note: the name is still held"
"$brisola" "$short2" >"$out/race1.log" 2>&1 &
racer1=$!
"$brisola" "$other" >"$out/race2.log" 2>&1 &
racer2=$!
track "$racer1" "$racer2"
# Whichever claims the player's name first plays; the other hands its file over and ends.
ended= handed= player=
for _ in $(seq 200); do
  if ! kill -0 "$racer1" 2>/dev/null; then ended=$racer1 handed=$short2 player=$racer2; break; fi
  if ! kill -0 "$racer2" 2>/dev/null; then ended=$racer2 handed=$other player=$racer1; break; fi
  sleep 0.05
done
status=none
if [ -n "$ended" ]; then
  status=0
  wait "$ended" || status=$?
  forget "$ended"
fi
check "of two launches at once one ends, with status 0 ($status)" test "$status" = 0
check "the other plays the file it was handed" \
  wait_for "file://$(sed 's/ /%20/g' <<<"$handed")" p metadata xesam:url
sleep 0.5
check "and goes on playing it" test "$(p metadata xesam:url) $(p status)" = \
  "file://$(sed 's/ /%20/g' <<<"$handed") Playing"
check "one player on the bus" test "$(playerctl -l | wc -l)" = 1
streams=$(pactl list short sink-inputs | wc -l)
check "one stream on the sound server ($streams)" test "$streams" = 1
check "and it ends" quit "${player:-$racer1}"

# --- what was heard --------------------------------------------------------------------------------
sleep 0.5
t_end=$(now)
stop_recorder
playing=$(level "$t_play0" "$t_play1")
paused=$(level "$t_pause0" "$t_pause1")
resumed=$(level "$t_resume0" "$t_resume1")
stopped=$(level "$t_stop0" "$t_stop1")
quiet=$(level "$t_quiet0" "$t_quiet1")
looped=$(level "$t_loop0" "$t_loop1")
fast=$(level "$t_fast0" "$t_fast1")
echo "heard (RMS): playing $playing, paused $paused, resumed $resumed, at a quarter of the" \
  "level $quiet, stopped $stopped, repeated past its end $looped, at rate 2 $fast"
check "the song is heard while it plays" lt 0.01 "$playing"
check "pause silences it" lt "$paused" 0.002
check "play makes it heard again" lt 0.01 "$resumed"
check "stop silences it" lt "$stopped" 0.002
check "a song repeated is heard past its end" lt 0.01 "$looped"
check "a song at rate 2 is heard" lt 0.01 "$fast"
check "a volume of 0.63 is about a quarter of full's level" \
  near "$(awk "BEGIN { print $quiet / $resumed }")" 0.25 0.08

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed; the program said:"
  cat "$out/brisola.log"
  exit 1
fi
