#!/usr/bin/env bash
# The first note of a song is heard whole and on time on a real sound path: brisola-mci opens a
# song whose first click is at 0 and plays it at once (the sound card opens meanwhile), into a
# private PulseAudio null sink whose monitor is recorded. The recording, aligned on its first
# sound, must match the offline render of the same song from its first click to past the
# second: a stream start-up that ate the first click's head, or frames lost between the clicks,
# shows as a mismatch.
# Usage: first_note_test.sh <brisola-mci binary>. Exit 77: skipped.
set -uo pipefail
mci=$1
for tool in pulseaudio pactl parecord python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (packages pulseaudio pulseaudio-utils python3)"
    exit 77
  fi
done
soundfont=
for candidate in /usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/TimGM6mb.sf2; do
  [ -f "$candidate" ] && soundfont=$candidate && break
done
[ -n "$soundfont" ] || { echo "SKIPPED: no GM SoundFont (fluid-soundfont-gm)"; exit 77; }

dir=$(mktemp -d)
mkdir -m700 "$dir/run"
export XDG_RUNTIME_DIR=$dir/run PULSE_SERVER=unix:$dir/native
pa_pid= rec_pid=
cleanup() {
  [ -n "$rec_pid" ] && kill -INT "$rec_pid" 2>/dev/null && wait "$rec_pid" 2>/dev/null
  [ -n "$pa_pid" ] && kill -TERM "$pa_pid" 2>/dev/null && wait "$pa_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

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

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no --disable-shm=yes \
  --high-priority=no --log-target=file:"$dir/pa.log" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
  -L "module-null-sink sink_name=brisola_sink rate=44100 channels=2" -L module-always-sink \
  </dev/null >"$dir/pa.out" 2>&1 &
pa_pid=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
if ! pactl info >/dev/null 2>&1; then
  echo "SKIPPED: PulseAudio did not start"; exit 77
fi
# The recorder gets no data for its first two seconds or so.
parecord --latency-msec=20 --device=brisola_sink.monitor --rate=44100 --channels=2 \
  --format=s16le --file-format=wav "$dir/heard.wav" </dev/null &
rec_pid=$!
sleep 2.5
# Played again after the sound card has been closed for idling: it opens again on play.
"$mci" --soundfont "$soundfont" "open \"$dir/clicks.mid\" type sequencer alias m" "play m" \
  "wait 1500" "wait 1500" "play m from 0" "wait 1500" "close m" >/dev/null
sleep 0.3
kill -INT "$rec_pid"; wait "$rec_pid" 2>/dev/null; rec_pid=

python3 - "$dir/offline.wav" "$dir/heard.wav" <<'EOF'
import array, sys, wave
def left(path):
    with wave.open(path) as w:
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    return data[0::2]
offline, heard = left(sys.argv[1]), left(sys.argv[2])
def first_sound(samples, start=0):
    return next((i for i in range(start, len(samples)) if abs(samples[i]) > 64), None)
a = first_sound(offline)
span = int(0.6 * 44100)  # both clicks and the start of the second's ring
want = offline[a:a + span]
energy = sum(v * v for v in want)
failed = False
b = 0
for play in ("first play", "play after the card slept"):
    b = first_sound(heard, b)
    if b is None:
        sys.exit("FAILED: the sink heard no sound for the %s" % play)
    got = heard[b:b + span]
    error = sum((x - y) ** 2 for x, y in zip(want, got)) + (span - len(got)) * 32768 ** 2
    print("%s: first sound at frame %d, mismatch %.2e of the song's energy" % (play, b, error / energy))
    failed = failed or error > 0.01 * energy
    b += int(2.5 * 44100)  # past the song and its ring
sys.exit("FAILED: the heard song differs from its render" if failed else 0)
EOF
