#!/usr/bin/env bash
# End to end: "Save as sound file…" in the real program in a real X server, worked as a user
# would with xdotool: the context menu, the save dialog (a name typed without a kind becomes
# FLAC), the render's window, the file it leaves, and a cancel that leaves none; the song
# plays on meanwhile, undisturbed: where PulseAudio is at hand, its sound goes on without a
# gap while the render runs.
# Usage: save_e2e.sh BRISOLA OUT_DIR SOUNDFONT. Exits 77 (skipped) when a tool it needs is
# missing.
set -euo pipefail
brisola=$1
out=$2
soundfont=$3
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../support/sandbox.sh
source "$here/../support/sandbox.sh"
# shellcheck source=../support/checks.sh
source "$here/../support/checks.sh"
need_tools Xvfb xdotool import convert compare soxi

rm -rf "$out"
mkdir -p "$out"
start_xvfb "$out"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$out/no-bus
use_own_config "$out"
mkdir -p "$XDG_CONFIG_HOME/brisola"
echo "soundfont = $soundfont" >"$XDG_CONFIG_HOME/brisola/sequencer.conf"
audio=0
have_tools pulseaudio parecord pactl sox && start_pulse "$out" save_sink && audio=1
if [ "$audio" = 1 ]; then
  start_recorder save_sink "$out/heard.wav"
  sleep 2.5  # the recorder gets no data for its first seconds
else
  echo "note: no PulseAudio, the song's sound beside the render is not checked"
fi

# One organ note held at 120 beats a minute: 20 s, and 20 minutes (its length in three bytes).
held_note() {  # held_note FILE LENGTH (the note's ticks as three octal escapes)
  printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\30\0\377\121\3\7\241\40\0\300\23\0\220\74\144%b\200\74\100\0\377\57\0' \
    "$2" >"$1"
}
held_note "$out/short.mid" '\201\226\0'
held_note "$out/long.mid" '\306\250\0'

shot() { import -window root "$out/$1.png"; }
# Starts the player with SONG and waits for its window: sets app, wid, X, Y.
start_player() {
  "$brisola" "$1" >>"$out/brisola.log" 2>&1 &
  app=$!
  track "$app"
  wid=$(timeout 10 xdotool search --sync --name '^MIDI$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  sleep 1
}
# The menu from a right-click on the label, its last entry, then the save dialog answered with
# NAME typed as a user types it.
save_as() {  # save_as NAME
  xdotool mousemove --window "$wid" 130 20 click 3
  sleep 0.5
  xdotool key Up Return  # from no entry, Up takes the last
  dialog=$(timeout 10 xdotool search --sync --name '^Save as sound file$' | head -1 || true)
  check "the entry shows the save dialog" test -n "$dialog"
  [ -n "$dialog" ] || return 0
  sleep 0.5
  xdotool key ctrl+a  # over the name it suggests
  xdotool type --delay 5 "$1"
  xdotool key Return
  progress=$(timeout 10 xdotool search --sync --name '^Saving sound file$' | head -1 || true)
  check "the render's window comes up" test -n "$progress"
}
quit_player() {
  python3 "$here/close_window.py" "$wid"
  for _ in $(seq 60); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
  forget "$app"
}

# --- a whole save: the file holds the song and its tail -------------------------------------
start_player "$out/short.mid"
save_as "$out/saved"
saved=$out/saved.flac
for _ in $(seq 400); do
  duration=$(soxi -D "$saved" 2>/dev/null || echo 0)
  lt 20 "$duration" && break
  sleep 0.05
done
echo "saved $saved: $duration s"
check "the file is FLAC, the song's 20 s and its tail" \
  awk "BEGIN { exit !($duration > 20 && $duration < 30) }"
check "it is titled after the song's file" test "$(soxi -a "$saved" | sed -n 's/^title=//ip')" = short.mid
quit_player

# --- a cancel: the song plays on meanwhile, and no file is left ---------------------------------
start_player "$out/long.mid"
save_as "$out/long"
partial=$out/long.flac
sleep 0.5
t_render0=$(now)
shot rendering1
sleep 1.2
shot rendering2
t_render1=$(now)
check "the file is being written" test -s "$partial"
if [ -n "${progress:-}" ]; then
  eval "$(xdotool getwindowgeometry --shell "$progress" | sed 's/^/P/')"
  for n in 1 2; do
    convert "$out/rendering$n.png" -crop "${PWIDTH}x$PHEIGHT+$PX+$PY" +repage "$out/window$n.png"
  done
  check "the render's window changes as it goes (progress, time left)" \
    test "$(compare -metric AE "$out/window1.png" "$out/window2.png" null: 2>&1 || true)" != 0
  # Cancel is the window's only button, at its bottom right.
  xdotool mousemove --window "$progress" $((PWIDTH - 40)) $((PHEIGHT - 20)) click 1
fi
for _ in $(seq 100); do [ -e "$partial" ] || break; sleep 0.05; done
check "a cancelled render leaves no file" test ! -e "$partial"
quit_player

# --- what was heard while it rendered: the held note, with no gap -------------------------------
if [ "$audio" = 1 ]; then
  sleep 1
  t_end=$(now)
  check "the sound server ran to the end" stop_recorder
  length=$(soxi -D "$out/heard.wav")
  from=$(awk "BEGIN { print $length - ($t_end - $t_render0) }")
  to=$(awk "BEGIN { print $length - ($t_end - $t_render1) }")
  # The quietest and the loudest 50 ms of the span, as RMS.
  read -r quietest loudest < <(sox "$out/heard.wav" -t dat - trim "$from" "=$to" 2>/dev/null |
    awk '/^;/ { next } { s += $2 * $2 + $3 * $3; if (++n == 2205) { r = sqrt(s / (2 * n))
      if (min == "" || r < min) min = r; if (r > max) max = r; s = n = 0 } }
      END { print min + 0, max + 0 }')
  echo "heard while rendering (RMS over 50 ms): quietest $quietest, loudest $loudest"
  check "the song is heard while it renders" lt 0.01 "$loudest"
  check "with no gap" lt "$(awk "BEGIN { print $loudest / 2 }")" "$quietest"
fi

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed; the program said:"
  cat "$out/brisola.log"
  exit 1
fi
