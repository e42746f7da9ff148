#!/usr/bin/env bash
# The first note of a song is heard whole and on time on a real sound path: brisola-mci opens a
# song whose first click is at 0 and plays it at once (the sound card opens meanwhile), into a
# private PulseAudio null sink whose monitor is recorded. The recording, aligned on its first
# sound, must match the offline render of the same song: the head of each click as rendered,
# and the second click not early. A stream start-up that ate the first click's head, or frames
# lost between the clicks, shows as a mismatch. A loaded machine may starve the sound server
# for a moment, which delays the rest of the song (the server plays silence, then what it was
# given): the second click may come late, and a starved attempt is tried again.
# Usage: first_note_test.sh <brisola-mci binary>. Exit 77: skipped.
set -uo pipefail
mci=$1
# shellcheck source=../../../support/sandbox.sh
source "$(dirname "$0")/../../../support/sandbox.sh"
need_tools pulseaudio pactl parecord python3
soundfont=
for candidate in /usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/TimGM6mb.sf2; do
  [ -f "$candidate" ] && soundfont=$candidate && break
done
[ -n "$soundfont" ] || skip "no GM SoundFont (fluid-soundfont-gm)"

dir=$(mktemp -d)
remove_at_exit "$dir"
use_own_config "$dir"

# Two rim shots on the drum channel, at 0 and at 0.4 s (480 ticks a beat, 120 beats a minute).
python3 - "$dir/clicks.mid" <<'EOF'
import struct, sys
def note(delta, status, key, velocity):
    out = bytearray()
    stack = [delta & 0x7F]
    delta >>= 7
    while delta:
        stack.append(0x80 | (delta & 0x7F))
        delta >>= 7
    out += bytes(reversed(stack))
    return out + bytes([status, key, velocity])
events = note(0, 0x99, 37, 127) + note(96, 0x89, 37, 0) + note(288, 0x99, 37, 127) + \
         note(96, 0x89, 37, 0) + note(960, 0x89, 37, 0) + bytes([0, 0xFF, 0x2F, 0])
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(events)) + events)
EOF

if ! "$mci" --wav "$dir/offline.wav" --soundfont "$soundfont" \
    "open \"$dir/clicks.mid\" type sequencer alias m" "play m" wait "close m" >/dev/null; then
  echo "FAILED: the offline render did not run"; exit 1
fi

start_pulse "$dir" brisola_sink || skip "PulseAudio did not start"

# One recording of the song played twice; true when both plays match the render.
listen() {  # listen ATTEMPT
  local heard=$dir/heard$1.wav
  start_recorder brisola_sink "$heard" --rate=44100 --channels=2 --format=s16le
  sleep 2.5
  # Played again after the sound card has been closed for idling: it opens again on play.
  "$mci" --soundfont "$soundfont" "open \"$dir/clicks.mid\" type sequencer alias m" "play m" \
    "wait 1500" "wait 1500" "play m from 0" "wait 1500" "close m" >/dev/null
  sleep 0.3
  stop_recorder
  python3 - "$dir/offline.wav" "$heard" <<'EOF'
import array, sys, wave
def left(path):
    with wave.open(path) as w:
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    return data[0::2]
offline, heard = left(sys.argv[1]), left(sys.argv[2])
rate = 44100
def first_sound(samples, start=0):
    return next((i for i in range(start, len(samples)) if abs(samples[i]) > 64), None)
def mismatch(at, want):
    got = heard[at:at + len(want)]
    error = sum((x - y) ** 2 for x, y in zip(want, got)) + (len(want) - len(got)) * 32768 ** 2
    return error / sum(v * v for v in want)
a = first_sound(offline)
gap = int(0.4 * rate)  # from the first click to the second
# The first 45 ms of each click: the reverb's answer comes later, and a synth that has played
# before answers a little differently from the fresh one of the render.
span = int(0.045 * rate)
first = offline[a:a + span]
second = offline[a + gap:a + gap + span]
head = second[:600]
failed = False
b = 0
for play in ("first play", "play after the card slept"):
    b = first_sound(heard, b)
    if b is None:
        sys.exit("the sink heard no sound for the %s" % play)
    first_error = mismatch(b, first)
    # Where the second click's head fits best: early is frames lost, late a starved server.
    coarse = min(range(-2000, int(0.25 * rate), 8), key=lambda k: mismatch(b + gap + k, head))
    late = min(range(coarse - 8, coarse + 9), key=lambda k: mismatch(b + gap + k, head))
    second_error = mismatch(b + gap + late, second)
    print("%s: first sound at frame %d, mismatch %.2e; the second click %+d frames off, "
          "mismatch %.2e" % (play, b, first_error, late, second_error))
    failed = failed or first_error > 0.01 or second_error > 0.01 or late < 0
    b += int(2.5 * rate)  # past the song and its ring
sys.exit(1 if failed else 0)
EOF
}

for attempt in 1 2 3; do
  listen "$attempt" && exit 0
  echo "attempt $attempt: the heard song differs from its render"
done
echo "FAILED: the heard song differs from its render in every attempt"
exit 1
