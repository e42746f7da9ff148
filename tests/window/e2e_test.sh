#!/usr/bin/env bash
# End to end: the real program in a real X server. Starts it with a MIDI file whose path holds
# a blank, clicks its buttons and drags its slider with xdotool, and checks what a user would
# see on screenshots (the thumb moves, stops, jumps; the selected button looks pressed; OPEN
# is greyed while playing) and, when PulseAudio is at hand, what a user would hear (sound while
# playing, silence while the thumb is held and after the window is closed). OPEN goes through
# the real file-open dialog.
# Usage: e2e_test.sh BRISOLA OUT_DIR. Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
brisola=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../support/sandbox.sh
source "$here/../support/sandbox.sh"
# shellcheck source=../support/checks.sh
source "$here/../support/checks.sh"
need_tools Xvfb xdotool import convert compare python3

rm -rf "$out"
mkdir -p "$out"

# --- the X server ---------------------------------------------------------------------------
start_xvfb "$out"
# No session bus: the player under test is its own, not one the desktop already runs.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$out/no-bus
use_own_config "$out"

# --- the sound server, when there is one ----------------------------------------------------
audio=0
have_tools pulseaudio parecord pactl sox && start_pulse "$out" e2e_sink && audio=1
if [ "$audio" = 1 ]; then
  start_recorder e2e_sink "$out/heard.wav"
  sleep 2.5  # the recorder gets no data for its first seconds
else
  echo "note: no PulseAudio, the sound is not checked"
fi

# --- a song: one organ note held for 20 seconds at 120 beats a minute -------------------------
song="$out/My Song.mid"
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\30\0\377\121\3\7\241\40\0\300\23\0\220\74\144\201\226\0\200\74\100\0\377\57\0' \
  >"$song"

# --- start, as `brisola My Song.mid` from its folder would -----------------------------------
"$brisola" "$out/My" "Song.mid" >"$out/brisola.log" 2>&1 &
app=$!
track "$app"
wid=$(timeout 10 xdotool search --sync --name '^MIDI$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$wid")"  # X Y WIDTH HEIGHT of the client area
echo "window $wid at $X,$Y, $WIDTH x $HEIGHT"
check "the window is 265 x 105 at 96 dpi" test "${WIDTH}x$HEIGHT" = 265x105
check "the window is centred" test "$X,$Y" = "$(((1024 - 265) / 2)),$(((768 - 105) / 2))"

shot() { import -window root "$out/$1.png"; }
# Pixel colour of the window at x,y as "r g b" (0..255).
pixel() {
  convert "$out/$1.png" -format '%[fx:int(255*p{'$((X + $2))','$((Y + $3))'}.r)] %[fx:int(255*p{'$((X + $2))','$((Y + $3))'}.g)] %[fx:int(255*p{'$((X + $2))','$((Y + $3))'}.b)]' info:
}
# Where the slider's thumb is: the end of the groove's filled (blue) part on its middle row;
# 0 when nothing is filled (thumb at the start).
thumb() {
  convert "$out/$1.png" -crop "265x1+$X+$((Y + 52))" +repage txt:- |
    awk -F'[(),: ]+' 'NR > 1 && $5 > $3 + 60 { last = $1 } END { print last + 0 }'
}
# The darkest grey level in a window region: text drawn enabled is dark, disabled light.
darkest() {
  convert "$out/$1.png" -crop "$4x$5+$((X + $2))+$((Y + $3))" +repage -colorspace Gray \
    -format '%[fx:int(255*minima)]' info:
}
# The face of a transport button, left of its caption: a pressed button is darker.
face() { pixel "$1" $(($2 + 8)) 84; }
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
pause_x=32 play_x=88 stop_x=144  # button centres; their faces start at 8, 64, 120

# --- it plays at once ------------------------------------------------------------------------
sleep 1
t_play0=$(now)
shot playing1
sleep 1.5
shot playing2
t_play1=$(now)
p1=$(thumb playing1) p2=$(thumb playing2)
echo "thumb while playing: $p1 then $p2"
check "the thumb moves while the song plays" lt "$p1" "$p2"
green=$(convert "$out/playing1.png" -crop "249x41+$((X + 8))+$Y" +repage -fuzz 30% -fill white \
  -opaque 'rgb(0,255,0)' -fill black +opaque white -format '%[fx:int(mean*w*h)]' info:)
check "the label shows the path in green ($green pixels)" test "$green" -gt 20
check "the play button looks pressed" test "$(face playing1 64)" != "$(face playing1 8)"
check "pause and stop look alike (not pressed)" test "$(face playing1 8)" = "$(face playing1 120)"
check "OPEN is greyed while playing" test "$(darkest playing1 184 72 73 25)" -gt 100

# --- pause: the thumb stands still -----------------------------------------------------------
click $pause_x 84
sleep 0.4
shot paused1
sleep 1
shot paused2
echo "thumb while paused: $(thumb paused1) then $(thumb paused2)"
check "the thumb stands still while paused" test "$(thumb paused1)" = "$(thumb paused2)"
check "the pause button looks pressed" test "$(face paused1 8)" = "$(face playing1 64)"

# --- play again: it goes on from there ---------------------------------------------------------
click $play_x 84
sleep 1
shot resumed
check "play goes on from the paused place" lt "$(thumb paused2)" "$(thumb resumed)"

# --- a drag: a press on the track jumps there, the thumb follows and is held silent ------------
xdotool mousemove --window "$wid" 200 52 mousedown 1
sleep 0.3
shot pressed
xdotool mousemove --window "$wid" 66 52
sleep 0.4
t_held0=$(now)
shot held1
sleep 1.5
shot held2
t_held1=$(now)
xdotool mouseup 1
sleep 1.2
shot released
echo "thumb: pressed at 200 -> $(thumb pressed), held at 66 -> $(thumb held1), $(thumb held2), released -> $(thumb released)"
check "a left press on the track moves the thumb there" near "$(thumb pressed)" 200 10
check "the thumb follows the drag" near "$(thumb held1)" 66 10
check "the held thumb does not move" test "$(thumb held1)" = "$(thumb held2)"
check "after the release it plays on from there" lt "$(thumb held2)" "$(thumb released)"

# --- stop: the thumb goes back to the start, OPEN comes back ----------------------------------
click $stop_x 84
sleep 0.5
shot stopped
echo "thumb after stop: $(thumb stopped)"
check "stop brings the thumb to the start" lt "$(thumb stopped)" 4
check "OPEN is available after stop" lt "$(darkest stopped 184 72 73 25)" 100
check "the stop button looks pressed" test "$(face stopped 120)" = "$(face playing1 64)"

# --- OPEN: the file-open dialog, a path typed into it, and the song plays from the start ---------
click 220 84
dialog=$(timeout 10 xdotool search --sync --name "^開く\$" | head -1 || true)
check "OPEN shows the dialog titled 開く" test -n "$dialog"
if [ -n "$dialog" ]; then
  sleep 0.5  # until the name box has the keyboard focus
  xdotool type --delay 5 "$song"
  xdotool key Return
fi
sleep 1.5
shot opened
echo "thumb after OPEN: $(thumb opened)"
check "the chosen file plays" lt 3 "$(thumb opened)"
check "OPEN is greyed again" test "$(darkest opened 184 72 73 25)" -gt 100
check "the play button looks pressed again" test "$(face opened 64)" = "$(face playing1 64)"

# --- close the window while it plays: the program ends ---------------------------------------------
python3 "$here/close_window.py" "$wid"
t_closed=$(now)
status=0
for _ in $(seq 60); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$app" 2>/dev/null; then status=running; else wait "$app" || status=$?; fi
check "closing the window ends the program (status 0)" test "$status" = 0

# --- what was heard ------------------------------------------------------------------------
if [ "$audio" = 1 ]; then
  sleep 1.5
  t_end=$(now)
  check "the sound server ran to the end" stop_recorder
  length=$(soxi -D "$out/heard.wav")
  # RMS level of the recording between two wall-clock times (mapped from its end), with a
  # margin for the output's latency.
  level() {
    local from to
    from=$(awk "BEGIN { print $length - ($t_end - $1) + 0.25 }")
    to=$(awk "BEGIN { print $length - ($t_end - $2) - 0.1 }")
    sox "$out/heard.wav" -n trim "$from" "=$to" stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'
  }
  playing=$(level "$t_play0" "$t_play1")
  held=$(level "$t_held0" "$t_held1")
  closed=$(level "$t_closed" "$t_end")
  echo "heard (RMS): playing $playing, held $held, after close $closed"
  check "the song is heard while it plays" lt 0.01 "$playing"
  check "silence while the thumb is held" lt "$held" 0.002
  check "silence after the window is closed" lt "$closed" 0.002
fi

echo "screenshots in $out"
if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed; the program said:"
  cat "$out/brisola.log"
  exit 1
fi
