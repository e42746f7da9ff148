#!/usr/bin/env bash
# Plays the demo song through a real FluidSynth audio driver into a private PulseAudio null
# sink, records the sink's monitor and checks that it heard sound.
# Usage: hear_test.sh <sequencer_engine_tests binary>. Exit 77: skipped.
set -uo pipefail
tests=$1
for tool in pulseaudio pactl parecord sox; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (packages pulseaudio pulseaudio-utils sox)"
    exit 77
  fi
done

dir=$(mktemp -d)
mkdir -m700 "$dir/run"
export XDG_RUNTIME_DIR=$dir/run PULSE_SERVER=unix:$dir/native
# Settings of its own: the user's volume and SoundFont are neither heard nor changed.
export XDG_CONFIG_HOME=$dir/config
pa_pid= rec_pid=
cleanup() {
  [ -n "$rec_pid" ] && kill -INT "$rec_pid" 2>/dev/null && wait "$rec_pid" 2>/dev/null
  [ -n "$pa_pid" ] && kill -TERM "$pa_pid" 2>/dev/null && wait "$pa_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no --disable-shm=yes \
  --high-priority=no --log-target=file:"$dir/pa.log" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
  -L "module-null-sink sink_name=brisola_sink rate=44100 channels=2" -L module-always-sink \
  </dev/null >"$dir/pa.out" 2>&1 &
pa_pid=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
if ! pactl info >/dev/null 2>&1; then
  echo "SKIPPED: PulseAudio did not start"; cat "$dir/pa.out" "$dir/pa.log" 2>/dev/null | tail -5
  exit 77
fi

# The recorder gets no data for its first two seconds or so.
parecord --latency-msec=20 --device=brisola_sink.monitor --file-format=wav "$dir/heard.wav" </dev/null &
rec_pid=$!
sleep 2.5

if ! BRISOLA_HEAR_TEST=1 "$tests" --gtest_filter='AudioDeviceTest.*'; then
  echo "PulseAudio's log:"; tail -20 "$dir/pa.log"
  exit 1
fi
sleep 0.3
kill -INT "$rec_pid"; wait "$rec_pid" 2>/dev/null; rec_pid=

stats=$(sox "$dir/heard.wav" -n stat 2>&1)
echo "$stats" | grep -E "Length|Maximum amplitude|RMS +amplitude"
peak=$(echo "$stats" | awk '/^Maximum amplitude/ {print $3}')
if awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }'; then
  echo "The sink heard the song (peak $peak)."
  exit 0
fi
echo "FAILED: the sink heard only silence (peak $peak)."
exit 1
