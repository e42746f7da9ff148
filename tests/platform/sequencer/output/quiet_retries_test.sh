#!/usr/bin/env bash
# Without a sound device the console tool plays on in silence and tries the device again with
# a back-off; it says so once in its own words, not at every try, and ALSA's reasons for the
# failure are not told. Stopped, the output stops trying and says it sleeps.
# Usage: quiet_retries_test.sh <brisola-mci> <SoundFont> <song>.
set -uo pipefail
tool=$1 soundfont=$2 song=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Settings of the test's own: the user's are neither read nor changed (nor is the sound
# server's cookie written beside them).
export XDG_CONFIG_HOME=$dir/config
# A default device that cannot open and no sound server to reach, whatever the machine has
# (a desktop's own server would take the stream by its protocol).
printf 'pcm.!default { type plug slave.pcm "nosuchpcm" }\n' >"$dir/asound.conf"
export PULSE_SERVER=unix:$dir/no-server
ALSA_CONFIG_PATH=$dir/asound.conf "$tool" --soundfont "$soundfont" \
  "open \"$song\" alias s" "play s" "wait 4000" "status s output" "stop s" "wait 1600" \
  "status s output" "close s" \
  >"$dir/replies" 2>"$dir/errors"
output=$(sed -n 4p "$dir/replies")
idle=$(sed -n 7p "$dir/replies")
told=$(wc -l <"$dir/errors")
echo "the output reads \"$output\"; $told lines on standard error in 4 s of tries"
[ "$output" = retrying ] || { echo "FAILED: the device was expected to stay lost"; exit 1; }
[ "$(cat "$dir/errors")" = "$(basename "$tool"): no sound output: retrying" ] ||
  { echo "FAILED: standard error held:"; cat "$dir/errors"; exit 1; }
echo "stopped and idle, the output reads \"$idle\""
[ "$idle" = asleep ] || { echo "FAILED: the idle device was expected to sleep"; exit 1; }
