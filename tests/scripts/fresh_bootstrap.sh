#!/usr/bin/env bash
# Leaves a minimal Debian 12 as a tarball in the fresh-machine stage's cache:
#   tests/scripts/fresh_bootstrap.sh CACHE SOURCE...
# CACHE/bookworm.tar is used as it is while it is a whole tarball of a system and less than a
# week old. Anything else under that name (a directory, a cut-off or damaged file) is removed
# and made again with mmdebstrap from the apt SOURCE files. A week-old tarball is replaced only
# once its successor is complete, and kept when that cannot be made. A bootstrap runs into a
# name of its own, so that one stopped half-way leaves nothing the next run could trust.
# Exits 77, saying why, when no tarball can be made.
set -euo pipefail
cache=$1
shift
tarball=$cache/bookworm.tar
partial=$cache/bookworm.partial.tar
max_age_days=7

say() { printf 'fresh machine: %s\n' "$*"; }

# A whole tarball of a system: a regular file that tar reads to its end, holding a Debian.
is_system_tarball() {
  [ -f "$1" ] && [ ! -L "$1" ] && [ -s "$1" ] || return 1
  local listing
  listing=$(tar -tf "$1" 2>/dev/null) || return 1
  grep -qx '\./etc/debian_version' <<<"$listing"
}

mkdir -p "$cache"
# What an earlier run stopped half-way left.
rm -rf "$partial"
if [ -e "$tarball" ] || [ -L "$tarball" ]; then
  if ! is_system_tarball "$tarball"; then
    say "the cached system ($tarball) is no whole tarball; it is made again"
    rm -rf "$tarball"
  elif [ -n "$(find "$tarball" -maxdepth 0 -mtime +$((max_age_days - 1)))" ]; then
    stale=true
  else
    exit 0
  fi
fi
stale=${stale:-false}

log=$(mktemp)
trap 'rm -f "$log"; rm -rf "$partial"' EXIT
say "bootstrapping ($(printf '%s ' "$@"))"
# The format is named: mmdebstrap would take it from the name's extension otherwise.
if mmdebstrap --variant=apt --format=tar --include=sudo,git,ca-certificates bookworm \
  "$partial" "$@" >"$log" 2>&1 && is_system_tarball "$partial"; then
  mv -f "$partial" "$tarball"
  exit 0
fi
tail -n 20 "$log"
if $stale; then
  say "mmdebstrap could not make a new system (above); the one of $(date -r "$tarball" +%F) is used"
  exit 0
fi
say "SKIPPED: mmdebstrap could not make the system (above)"
exit 77
