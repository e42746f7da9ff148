#!/usr/bin/env bash
# The window worked from the keyboard alone: the real program in a real X server with no window
# manager, keys typed through XTEST (xdotool key without --window) as a keyboard types them,
# and what each key did read back through AT-SPI (which control has the focus, which transport
# button is selected, where the thumb is, what the label says) and on screenshots (the focus is
# drawn). Usage: keyboard_e2e.sh BRISOLA OUT_DIR. Exits 77 (skipped) without the tools.
set -euo pipefail
brisola=$1
out=$2

# shellcheck source=../support/sandbox.sh
source "$(dirname "$0")/../support/sandbox.sh"
launcher=/usr/libexec/at-spi-bus-launcher
need_tools Xvfb xdotool import convert dbus-daemon "$launcher" /usr/bin/python3 pulseaudio pactl
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "pyatspi is not installed"

rm -rf "$out"
mkdir -p "$out"
start_xvfb "$out"
start_session_bus "$out"
use_own_config "$out"
"$launcher" --launch-immediately >"$out/atspi.log" 2>&1 &
track $!
sleep 0.5
start_pulse "$out" keys_sink || { echo "PulseAudio did not start"; exit 1; }

# A song of 100 s: one note held, 120 beats a minute.
song="$out/My Song.mid"
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\30\0\377\121\3\7\241\40\0\300\23\0\220\74\144\205\356\0\200\74\100\0\377\57\0' \
  >"$song"
# The pointer away from where the window will be: keys must reach it by its focus, not by
# the pointer.
xdotool mousemove 5 5
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$brisola" "$song" >"$out/brisola.log" 2>&1 &
track $!

OUT=$out SONG=$song timeout 90 /usr/bin/python3 - <<'PY'
import os, subprocess, sys, time
import pyatspi

out, song = os.environ["OUT"], os.environ["SONG"]
failures = 0

def check(what, ok):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    failures += not ok
    return ok

def nodes(node):
    yield node
    for i in range(node.childCount):
        yield from nodes(node.getChildAtIndex(i))

def find_app():
    for _ in range(200):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Brisola":
                return app
        time.sleep(0.05)
    sys.exit("FAIL the player does not appear on the accessibility bus")

app = find_app()
names = {"MIDI", "Position", "Pause", "Play", "Stop", "Open"}  # the window and its controls
controls = {}
for _ in range(100):
    controls = {n.name: n for n in nodes(app) if n.name in names}
    if controls.keys() == names:
        break
    time.sleep(0.1)
else:
    sys.exit("FAIL the window's controls are not all there: %s" % sorted(controls))
label = next(n for n in nodes(app) if n.getRoleName() == "label")
window = controls["MIDI"]

def has(node, state):
    return node.getState().contains(state)
def focused():
    return [name for name in ("Position", "Play", "Stop", "Open", "Pause")
            if has(controls[name], pyatspi.STATE_FOCUSED)]
def selected():
    return [name for name in ("Pause", "Play", "Stop") if has(controls[name], pyatspi.STATE_CHECKED)]
def thumb():
    return controls["Position"].queryValue().currentValue

def key(*keys, settle=0.3):
    subprocess.run(["xdotool", "key", "--delay", "40", *keys], check=True)
    time.sleep(settle)

def tab_to(name):
    for _ in range(10):
        if focused() == [name]:
            return True
        key("Tab", settle=0.15)
    return check("Tab reaches %s" % name, False)

def wait_for(what, done, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        if done():
            return True
        time.sleep(0.05)
    return check(what, False)

shots = 0
def focus_drawn(name):
    """Bluish pixels (the focus ring) in the button's rectangle."""
    global shots
    shots += 1
    x, y, w, h = controls[name].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    shot = "%s/focus%02d-%s.png" % (out, shots, name)
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), shot],
                   check=True)
    count = subprocess.run(["convert", shot, "-fx", "b-r>0.2", "-format",
                            "%[fx:int(mean*w*h)]", "info:"],
                           check=True, capture_output=True, text=True).stdout
    return int(count)

# --- it starts playing and has the keyboard without anyone giving it ----------------------
if not wait_for("the song plays", lambda: selected() == ["Play"] and thumb() > 0):
    sys.exit(1)
check("the window is active at start", has(window, pyatspi.STATE_ACTIVE))
check("the slider, first in the focus order, has the focus (%s)" % focused(),
      focused() == ["Position"])
if not has(window, pyatspi.STATE_ACTIVE):
    wid = subprocess.run(["xdotool", "search", "--name", "^MIDI$"], capture_output=True,
                         text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", wid], check=True)

# --- the slider's keys move the thumb but do not seek --------------------------------------
before = thumb()
key("End", settle=0.4)
after = thumb()
check("End on the slider seeks nothing: the thumb is back at the playback position "
      "(%d ms, then %d ms)" % (before, after), before < after < before + 2000)

# --- the transport buttons by arrows, Space and Return ---------------------------------------
rows = [
    # keys, focus afterwards, selected afterwards, what the thumb does
    (["Tab"], ["Play"], ["Play"], "moves"),
    (["space"], ["Play"], ["Play"], "moves"),       # the selected one: nothing changes
    (["Left"], ["Pause"], ["Pause"], "stands"),     # the arrow selects: paused
    (["Right"], ["Play"], ["Play"], "moves"),       # plays on
    (["Right"], ["Stop"], ["Stop"], "at 0"),        # stopped, back at the start
    (["shift+Tab"], ["Play"], ["Stop"], "at 0"),    # Tab alone selects nothing
    (["Return"], ["Play"], ["Play"], "moves"),
    (["Down"], ["Stop"], ["Stop"], "at 0"),
    (["Down"], ["Pause"], ["Pause"], "at 0"),       # round the end: paused from stopped
    (["Up"], ["Stop"], ["Stop"], "at 0"),
]
for keys, focus, chosen, motion in rows:
    key(*keys)
    first = thumb()
    time.sleep(0.4)
    second = thumb()
    moved = {"moves": second > first, "stands": second == first and first > 0,
             "at 0": first == second == 0}[motion]
    check("%s: focus %s, %s selected, the thumb %s (%d then %d ms)"
          % (" ".join(keys), focused(), selected(), motion, first, second),
          focused() == focus and selected() == chosen and moved)

# --- Tab and Shift+Tab follow the focus order, and the focus is drawn where it is -------------
check("OPEN is available while stopped", has(controls["Open"], pyatspi.STATE_ENABLED))
order = ["Open", "Pause", "Position", "Play", "Stop"]  # from Stop on
seen = []
for _ in order:
    key("Tab", settle=0.2)
    seen += focused()
check("Tab runs Open, Pause, Position, Play, Stop (%s)" % seen, seen == order)
seen = []
for _ in order:
    key("shift+Tab", settle=0.2)
    seen += focused()
check("Shift+Tab runs back (%s)" % seen, seen == ["Play", "Position", "Pause", "Open", "Stop"])
for name in ("Stop", "Open", "Pause", "Play"):
    if not tab_to(name):
        continue
    drawn = {other: focus_drawn(other) for other in ("Pause", "Play", "Stop", "Open")}
    check("the focus is drawn on %s alone (%s)" % (name, drawn),
          drawn[name] > 20 and all(v == 0 for k, v in drawn.items() if k != name))

# --- OPEN by Return: the dialog, a name typed, and the song plays ---------------------------
key("Right")  # from Play to Stop
tab_to("Open")

def open_with(name):
    key("Return", settle=0.2)
    found = subprocess.run(["timeout", "10", "xdotool", "search", "--sync", "--name", "^開く$"],
                           capture_output=True, text=True).stdout.strip()
    if not check("Return on OPEN shows the dialog titled 開く", found != ""):
        return
    time.sleep(0.5)  # until the name box has the keyboard focus
    key("ctrl+a", settle=0.1)  # over the last choice, which the box starts with
    subprocess.run(["xdotool", "type", "--delay", "5", name], check=True)
    key("Return", settle=1.0)

open_with(song)
wait_for("the song chosen by keys plays", lambda: selected() == ["Play"] and thumb() > 0)
check("OPEN is greyed while it plays", not has(controls["Open"], pyatspi.STATE_ENABLED))
check("the window has the keyboard again after the dialog", has(window, pyatspi.STATE_ACTIVE))
check("the focus left the greyed OPEN for the next in order (%s)" % focused(),
      focused() == ["Pause"])

# --- a name of no file typed after Pause from the stopped state ------------------------------
key("Right", "Right")  # from Pause: Play, then Stop
key("Right")           # round to Pause: paused from stopped
key("shift+Tab")
check("paused from stopped, OPEN has the focus", selected() == ["Pause"] and focused() == ["Open"])
missing = os.path.join(out, "no such song.mid")
open_with(missing)
time.sleep(0.3)
check("the label says the typed name cannot be opened (%r)" % label.name,
      label.name.startswith("cannot open " + missing + ": "))
check("Pause stays selected (%s)" % selected(), selected() == ["Pause"])
check("OPEN stays available", has(controls["Open"], pyatspi.STATE_ENABLED))
sys.exit(1 if failures else 0)
PY
