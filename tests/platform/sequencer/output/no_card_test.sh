#!/usr/bin/env bash
# On a machine with no sound card and no sound server, as ALSA is set up out of the box, the
# console tool and the player each say so on standard error in one line of their own, once,
# while the song plays on in silence and the device is tried again; none of ALSA's or
# FluidSynth's own messages gets there.
# Usage: no_card_test.sh tool|player <brisola-mci or brisola> <SoundFont> <song>.
# Exit 77: skipped.
set -uo pipefail
kind=$1 program=$2 soundfont=$3 song=$4
# shellcheck source=../../../support/sandbox.sh
source "$(dirname "$0")/../../../support/sandbox.sh"
# shellcheck source=../../../support/checks.sh
source "$(dirname "$0")/../../../support/checks.sh"
compgen -G '/dev/snd/pcmC*p' >/dev/null && skip "this machine has a sound card"
[ -f "$soundfont" ] || skip "$soundfont is not installed"

dir=$(mktemp -d)
remove_at_exit "$dir"
use_own_config "$dir"
mkdir -p "$XDG_CONFIG_HOME/brisola"
printf 'soundfont = %s\n' "$soundfont" >"$XDG_CONFIG_HOME/brisola/sequencer.conf"
# ALSA's own configuration, and no sound server to reach (the user's is not ours to use).
unset ALSA_CONFIG_PATH
export PULSE_SERVER=unix:$dir/no-server DBUS_SESSION_BUS_ADDRESS=disabled:

own_line="$(basename "$program"): no sound output: retrying"
if [ "$kind" = tool ]; then
  # A second and a half of tries to open the device, six or so.
  "$program" "open \"$song\" alias s" "play s" "wait 1500" "status s output" "close s" \
    >"$dir/out" 2>"$dir/err"
  check "the console tool plays on without sound" test "$(sed -n 4p "$dir/out")" = retrying
  check "and says so once in its own words" test "$(cat "$dir/err")" = "$own_line"
else
  QT_QPA_PLATFORM=offscreen "$program" "$song" </dev/null >"$dir/out" 2>"$dir/err" &
  app=$!
  track "$app"
  for _ in $(seq 200); do [ -s "$dir/err" ] && break; sleep 0.05; done
  sleep 1.5  # the tries go on meanwhile
  check "the player says so once in its own words" test "$(cat "$dir/err")" = "$own_line"
  stop_pid "$app"
fi
if [ "$failures" -gt 0 ]; then
  echo "standard error held:" && cat "$dir/err"
  exit 1
fi
