#!/usr/bin/env bash
# A change still unwritten as the program ends is written then; while another program holds
# the settings file's lock, the end waits for it only briefly, and the change lost is said on
# standard error. Usage: settings_at_the_end_test.sh <quit_with_a_change> <soundfont>.
set -uo pipefail
program=$1 soundfont=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
settings=$dir/brisola/sequencer.conf
mkdir -p "$dir/brisola"
printf '# mine\n' >"$settings"
failed=0

XDG_CONFIG_HOME=$dir "$program" "$soundfont" 0.3 2>"$dir/errors"
status=$?
if [ "$status" -ne 0 ] || [ -s "$dir/errors" ] ||
  [ "$(cat "$settings")" != "$(printf '# mine\nvolume = 0.3')" ]; then
  echo "FAILED: the change is not written at the end (status $status):"
  cat "$dir/errors" "$settings"
  failed=1
fi

# Another program holds the lock for as long as this script runs.
exec 9<>"$dir/brisola/.sequencer.conf.lock"
flock 9
start=$(date +%s%N)
XDG_CONFIG_HOME=$dir "$program" "$soundfont" 0.4 2>"$dir/errors"
status=$?
waited=$((($(date +%s%N) - start) / 1000000))
echo "ended after $waited ms: $(cat "$dir/errors")"
if [ "$status" -ne 0 ] || [ "$waited" -gt 4000 ] || [ "$(wc -l <"$dir/errors")" -ne 1 ] ||
  ! grep -qF "a setting changed is not remembered: The settings file $settings has been held by another writer" "$dir/errors" ||
  [ "$(cat "$settings")" != "$(printf '# mine\nvolume = 0.3')" ]; then
  echo "FAILED: status $status, the file holds:"
  cat "$settings"
  failed=1
fi
exit $failed
