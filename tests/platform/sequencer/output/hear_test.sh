#!/usr/bin/env bash
# Plays the demo song through the sound server's stream into a private PulseAudio null sink,
# records the sink's monitor and checks that it heard sound.
# Usage: hear_test.sh <sequencer_output_engine_tests binary>. Exit 77: skipped.
set -uo pipefail
tests=$1
# shellcheck source=../../../support/sandbox.sh
source "$(dirname "$0")/../../../support/sandbox.sh"
need_tools pulseaudio pactl parecord sox

dir=$(mktemp -d)
remove_at_exit "$dir"
use_own_config "$dir"
if ! start_pulse "$dir" brisola_sink; then
  echo "SKIPPED: PulseAudio did not start"; cat "$dir/pa.out" "$dir/pa.log" 2>/dev/null | tail -5
  exit 77
fi
start_recorder brisola_sink "$dir/heard.wav"
sleep 2.5

if ! BRISOLA_HEAR_TEST=1 "$tests" --gtest_filter='PulseDriverTest.*'; then
  echo "PulseAudio's log:"; tail -20 "$dir/pa.log"
  exit 1
fi
sleep 0.3
stop_recorder

stats=$(sox "$dir/heard.wav" -n stat 2>&1)
echo "$stats" | grep -E "Length|Maximum amplitude|RMS +amplitude"
peak=$(echo "$stats" | awk '/^Maximum amplitude/ {print $3}')
if awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }'; then
  echo "The sink heard the song (peak $peak)."
  exit 0
fi
echo "FAILED: the sink heard only silence (peak $peak)."
exit 1
