#!/usr/bin/env bash
# What a screen reader hears: the real program on a private session bus with the desktop's
# accessibility bus (AT-SPI), read by the AT-SPI client library. The window is a frame, the
# transport buttons are radio buttons (the one selected checked) and OPEN a push button, each
# with a name rather than its symbol; the slider reads "Position" with the times, the label its
# path. Usage: accessibility_e2e.sh BRISOLA OUT_DIR. Exits 77 (skipped) without the tools.
set -euo pipefail
brisola=$1
out=$2

# shellcheck source=../support/sandbox.sh
source "$(dirname "$0")/../support/sandbox.sh"
launcher=/usr/libexec/at-spi-bus-launcher
need_tools Xvfb dbus-daemon "$launcher" /usr/bin/python3 pulseaudio pactl
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "pyatspi is not installed"

rm -rf "$out"
mkdir -p "$out"
start_xvfb "$out"
start_session_bus "$out"
use_own_config "$out"
"$launcher" --launch-immediately >"$out/atspi.log" 2>&1 &
track $!
sleep 0.5

# A sound server with a null sink, so that the song plays in real time with a sound output.
start_pulse "$out" a11y_sink || { echo "PulseAudio did not start"; exit 1; }

# A song of 100 s: one note held, 120 beats a minute.
song="$out/My Song.mid"
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\30\0\377\121\3\7\241\40\0\300\23\0\220\74\144\205\356\0\200\74\100\0\377\57\0' \
  >"$song"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$brisola" "$song" >"$out/brisola.log" 2>&1 &
track $!

SONG=$song timeout 60 /usr/bin/python3 - <<'PY'
import os, re, sys, time
import pyatspi

def find_app():
    for _ in range(200):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Brisola":
                return app
        time.sleep(0.05)
    sys.exit("FAIL the player does not appear on the accessibility bus")

def nodes(node):
    yield node
    for i in range(node.childCount):
        yield from nodes(node.getChildAtIndex(i))

failures = 0
def check(what, ok):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    failures += not ok

def settled(found):
    slider = found.get(("slider", "Position"))
    return ("label", os.environ["SONG"]) in found and slider is not None and \
        slider.queryValue().currentValue > 0

app = find_app()
# Until the song plays with its sound and the slider has moved (a loaded machine may take a
# while to open the sound card).
for _ in range(100):
    found = {(n.getRoleName(), n.name): n for n in nodes(app)}
    if settled(found):
        break
    time.sleep(0.1)
names = sorted(name for _, name in found)
print("read:", [(role, name) for role, name in sorted(found)])
check('the window is a frame named "MIDI"', ("frame", "MIDI") in found)
for role, name in (("radio button", "Pause"), ("radio button", "Play"), ("radio button", "Stop"),
                   ("push button", "Open")):
    check('a %s named "%s"' % (role, name), (role, name) in found)
chosen = [name for (role, name), n in found.items()
          if role == "radio button" and n.getState().contains(pyatspi.STATE_CHECKED)]
check("of the transport buttons Play alone is selected (%s)" % chosen, chosen == ["Play"])
for symbol in ("||", ">", "\u25a1", "OPEN"):
    check('no control named by its symbol "%s"' % symbol, symbol not in names)
slider = found.get(("slider", "Position"))
check('the slider is named "Position"', slider is not None)
if slider is not None:
    value = slider.queryValue()
    check("its value runs to the length, 100000 ms", value.maximumValue == 100000)
    check("its value is the elapsed time (%s ms)" % value.currentValue, 0 < value.currentValue < 30000)
    check('its description reads the times (%r)' % slider.description,
          re.fullmatch(r"0:0\d / 1:40", slider.description) is not None)
check("the label reads the path", ("label", os.environ["SONG"]) in found)
sys.exit(1 if failures else 0)
PY
