#!/usr/bin/env bash
# The song window of the real program as a screen reader reads it, through AT-SPI, while the
# song plays in real time into a sound server of the script's own: opened at start-up because
# the settings file left it open, a frame named after the song, its values named, and the
# lyric line read as text at the moment each line's first syllable is heard (the position the
# main window's slider reads then); the media controls have the whole text. Then the channel's
# Mute switch read and toggled from the keyboard (the sink's recording falls silent), and an
# A-B loop set by the buttons' keys. Leaves a screenshot in OUT_DIR/song_window.png, the
# channel muted and the loop set.
# Usage: song_window_e2e.sh BRISOLA OUT_DIR. Exits 77 (skipped) without the tools.
set -euo pipefail
brisola=$1
out=$2

# shellcheck source=../support/sandbox.sh
source "$(dirname "$0")/../support/sandbox.sh"
launcher=/usr/libexec/at-spi-bus-launcher
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
need_tools Xvfb xdotool dbus-daemon "$launcher" /usr/bin/python3 pulseaudio pactl playerctl \
  parecord sox soxi
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "pyatspi is not installed"

rm -rf "$out"
mkdir -p "$out"
start_xvfb "$out"
start_session_bus "$out"
use_own_config "$out"
mkdir -p "$XDG_CONFIG_HOME/brisola"
printf 'song_window = open\nsong_window_size = 600x520\n' >"$XDG_CONFIG_HOME/brisola/sequencer.conf"
"$launcher" --launch-immediately >"$out/atspi.log" 2>&1 &
track $!
sleep 0.5
start_pulse "$out" song_window_sink || { echo "PulseAudio did not start"; exit 1; }

# 14 s at 120 beats a minute, 480 ticks a beat: a held organ note on channel 1 and lines of
# words whose first syllables come at 2 s, 4 s and 6 s.
song="$out/Words.mid"
/usr/bin/python3 - "$song" <<'PY'
import struct, sys
def var(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)
events = [(0, b"\xff\x03" + bytes([len(b"Words Song")]) + b"Words Song"),
          (0, b"\xc0\x13"), (0, b"\x90\x3c\x50")]
for tick, word in [(1920, b"one "), (2880, b"two\n"), (3840, b"three "), (4800, b"four\n"),
                   (5760, b"five "), (6720, b"six")]:
    events.append((tick, b"\xff\x05" + bytes([len(word)]) + word))
events += [(13440, b"\x80\x3c\x40"), (13440, b"\xff\x2f\x00")]
track, now = b"", 0
for tick, data in events:
    track += var(tick - now) + data
    now = tick
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)
PY
# What the sink plays, to hear the mute (the recorder is deaf for its first two seconds or so:
# the mute comes after the words, 6 s in).
start_recorder song_window_sink "$out/heard.wav"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$brisola" "$song" >"$out/brisola.log" 2>&1 &
track $!

status=0
OUT=$out timeout 60 /usr/bin/python3 - <<'PY' || status=$?
import os, subprocess, sys, time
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
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child)

failures = 0
def check(what, ok):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    failures += not ok

app = find_app()
frame = slider = None
for _ in range(200):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.name.startswith("Song"):
            frame = child
        if child is not None and child.name == "MIDI":
            slider = next((n for n in nodes(child) if n.getRoleName() == "slider"), None)
    if frame is not None and frame.name == "Song: Words Song" and slider is not None:
        break
    time.sleep(0.05)
check('the song window is open at start-up, a frame named "Song: Words Song" (%r)' %
      (frame.name if frame else None), frame is not None and frame.name == "Song: Words Song")
if frame is None or slider is None:
    sys.exit(1)
found = {n.name.split(": ")[0]: n for n in nodes(frame) if n.getRoleName() == "label"}
for caption in ("Title", "Time", "Tempo", "Time signature", "Key", "Plays with", "Next line"):
    check('a label named "%s: ..."' % caption, caption in found)
check("the table of channels is named", any(n.getRoleName() == "table" and n.name == "Channels"
                                            for n in nodes(frame)))

def lyric_line():
    for n in nodes(frame):
        if n.getRoleName() == "label" and n.name in ("one two", "three four", "five six"):
            return n
    return None

# Each line as its first syllable is heard: the slider's position then, in ms.
heard = {}
deadline = time.time() + 30
while len(heard) < 3 and time.time() < deadline:
    line = lyric_line()
    position = slider.queryValue().currentValue
    if line is not None and line.name not in heard and (line.name != "one two" or
                                                        line.description.startswith("Sung: one")):
        heard[line.name] = position
    time.sleep(0.01)
print("heard:", heard)
for name, at in (("one two", 2000), ("three four", 4000), ("five six", 6000)):
    got = heard.get(name)
    # The label and the slider each follow the sound on a 50 ms timer of their own.
    check("%r read at %s ms, within 120 ms of %d ms" % (name, got, at),
          got is not None and at - 120 <= got <= at + 120)
cells = [n.name for n in nodes(frame) if n.getRoleName() == "table cell"]
print("cells:", cells)
check("the organ's channel reads its instrument, program and track",
      all(name in cells for name in ("1", "Church Organ", "19", "Words Song")))
check("its light reads sounding while its note is held", "sounding" in cells)

# The channel's switches: check boxes of the table, named and with their state, toggled from
# the keyboard (keys typed through XTEST) as a screen reader's user toggles them.
def cell(name):
    return next((n for n in nodes(frame) if n.getRoleName() == "table cell" and n.name == name),
                None)

def has(node, state):
    return node is not None and node.getState().contains(state)

def key(*keys, settle=0.2):
    subprocess.run(["xdotool", "key", "--delay", "40", *keys], check=True)
    time.sleep(settle)

for name in ("Mute channel 1", "Solo channel 1"):
    switch = cell(name)
    print("%s: %s" % (name, switch and [pyatspi.stateToString(s) for s in
                                        switch.getState().getStates()]))
    check('a switch named "%s" that is not checked' % name,
          switch is not None and not has(switch, pyatspi.STATE_CHECKED))
wid = subprocess.run(["xdotool", "search", "--name", "^Song: Words Song$"], capture_output=True,
                     text=True).stdout.split()
if wid:
    subprocess.run(["xdotool", "windowfocus", wid[0]], check=True)
table = next(n for n in nodes(frame) if n.getRoleName() == "table")
for _ in range(20):
    if has(table, pyatspi.STATE_FOCUSED):
        break
    key("Tab", settle=0.1)
check("Tab reaches the channels", has(table, pyatspi.STATE_FOCUSED))
for _ in range(8):
    if has(cell("Mute channel 1"), pyatspi.STATE_FOCUSED):
        break
    key("Right", settle=0.1)
check("the arrow keys reach Mute channel 1", has(cell("Mute channel 1"), pyatspi.STATE_FOCUSED))
muted_at = time.time()
key("space")
with open(os.environ["OUT"] + "/muted_at", "w") as f:
    f.write("%.3f\n" % muted_at)
check("Space checks Mute channel 1", has(cell("Mute channel 1"), pyatspi.STATE_CHECKED))
time.sleep(0.15)
cells = [n.name for n in nodes(frame) if n.getRoleName() == "table cell"]
check("its light reads muted", "muted" in cells)

# The loop set from where the song is heard, by the buttons' keys: A now, B half a second on.
buttons = {n.name for n in nodes(frame) if n.getRoleName() == "push button"}
for name in ("Loop start (A)", "Loop end (B)", "Clear loop"):
    check('a button named "%s"' % name, name in buttons)
a = slider.queryValue().currentValue
key("alt+a", settle=0.5)
b = slider.queryValue().currentValue
key("alt+b")
loop = next((n.name for n in nodes(frame) if n.getRoleName() == "label" and
             n.name.startswith("Loop: ")), None)
print("A and B pressed at %d and %d ms: %r" % (a, b, loop))
check("the loop's text reads the loop set", loop is not None and loop.startswith("Loop: Loop ") and
      "must" not in loop)
time.sleep(0.6)
now = slider.queryValue().currentValue
check("played on past B, the song is back between A and B (%d ms)" % now,
      a - 100 <= now <= b + 100)
sys.exit(1 if failures else 0)
PY
if command -v import >/dev/null; then import -window root "$out/song_window.png" || true; fi
sleep 0.5  # the silence after the mute recorded for a while
recording_ended=$(now)
stop_recorder || true
# The organ, the song's one channel, is heard until its Mute and not after it: the peak of
# each 50 ms of the recording as "seconds-on-the-wall-clock peak" lines (its end is when the
# recorder stopped), the loudest before the mute and from a second after it: the mute is heard
# within 0.5 s (the sound rendered ahead and the server's buffer), the reverb's tail dies away
# over the next half second.
if [ -s "$out/muted_at" ]; then
  length=$(soxi -D "$out/heard.wav")
  read -r before after < <(sox "$out/heard.wav" -t dat - 2>/dev/null | awk -v l="$length" \
    -v e="$recording_ended" -v m="$(cat "$out/muted_at")" '
    /^;/ { next }
    { t = e - l + $1; a = $2 < 0 ? -$2 : $2
      if (t > m - 1.0 && t < m - 0.1 && a > before) before = a
      if (t > m + 1.0 && t < e - 0.1 && a > after) after = a }
    END { printf "%.5f %.5f\n", before, after }')
  echo "the organ's peak: $before in the second before the mute, $after from 1 s after it"
  check "the organ is heard before the mute" lt 0.02 "$before"
  check "the muted organ is not heard" lt "$after" 0.001
  [ "$failures" -eq 0 ] || status=1
fi
# The whole text for the desktop's media controls, a line each.
words=$(playerctl -p brisola metadata xesam:asText 2>&1 || true)
if [ "$words" = "$(printf 'one two\nthree four\nfive six')" ]; then
  echo "ok   the media controls have the words as one text"
else
  echo "FAIL the media controls have the words as one text (they read: $words)"
  status=1
fi
exit "$status"
