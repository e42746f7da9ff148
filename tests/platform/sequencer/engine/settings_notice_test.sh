#!/usr/bin/env bash
# What the console tool cannot take from the settings file it says once on standard error,
# naming the file and why, and plays on with the default; a good file brings no word.
# Usage: settings_notice_test.sh <brisola-mci> <song>.
set -uo pipefail
tool=$1 song=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
settings=$dir/brisola/sequencer.conf
failed=0
# check NAME EXPECTED-LINES PATTERN: runs the tool on the song and judges its standard error.
check() {
  local name=$1 lines=$2 pattern=$3
  XDG_CONFIG_HOME=$dir "$tool" --wav /dev/null "open \"$song\" alias s" "play s" "wait 200" \
    "status s mode" "close s" >"$dir/replies" 2>"$dir/errors"
  local status=$? told
  told=$(wc -l <"$dir/errors")
  if [ "$status" -ne 0 ] || [ "$(sed -n 4p "$dir/replies")" != playing ] ||
    [ "$told" -ne "$lines" ] || { [ -n "$pattern" ] && ! grep -qF -- "$pattern" "$dir/errors"; }; then
    echo "FAILED: $name: status $status, $told lines on standard error:"
    cat "$dir/errors" "$dir/replies"
    failed=1
  else
    echo "$name: $(cat "$dir/errors")"
  fi
}
mkdir -p "$dir/brisola"
printf 'soundfont = /nowhere/none.sf2\n' >"$settings"
check "a saved SoundFont that is gone" 1 "$settings names cannot be used, so the default plays: /nowhere/none.sf2 does not exist."
rm "$settings" && mkdir "$settings"
check "a folder in the file's place" 1 "The settings file $settings is a folder."
rmdir "$settings" && printf '# mine\nvolume = 0.5\n' >"$settings"
check "a good file" 0 ""
[ "$(cat "$settings")" = "$(printf '# mine\nvolume = 0.5')" ] || { echo "FAILED: the file changed"; failed=1; }
exit $failed
