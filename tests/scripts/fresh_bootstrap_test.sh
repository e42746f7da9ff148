#!/usr/bin/env bash
# The fresh-machine stage's cache on machines made of stand-ins: mmdebstrap is a script that
# writes a tiny system as real mmdebstrap would (a directory when the target's name and the
# options name no tarball), or fails, or is killed half-way with the bootstrap. Each row is a
# cache as a run finds it; the checks are what the run made of it.
set -uo pipefail
bootstrap=$1
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/standins"
cat >"$scratch/standins/mmdebstrap" <<'STANDIN'
#!/bin/bash
echo "mmdebstrap $*" >>"$STATE/calls"
format=auto
positional=()
for arg in "$@"; do
  case $arg in
    --format=*) format=${arg#--format=} ;;
    -*) ;;
    *) positional+=("$arg") ;;
  esac
done
target=${positional[1]}
mode=$(cat "$STATE/mode")
if [ "$mode" = fails ]; then
  echo "E: apt-get update failed: the mirror answers nothing"
  exit 1
fi
tree=$(mktemp -d)
mkdir -p "$tree/etc" "$tree/usr/bin"
echo 12.8 >"$tree/etc/debian_version"
head -c 200000 /dev/urandom >"$tree/usr/bin/sudo"
echo "made by call $(wc -l <"$STATE/calls")" >"$tree/etc/made"
if [ "$format" = auto ] && [[ $target != *.tar ]]; then format=directory; fi
case $format in
  directory) mkdir -p "$target" && cp -a "$tree/." "$target/" ;;
  tar) tar -cf "$target" -C "$tree" . ;;
esac
rm -rf "$tree"
if [ "$mode" = killed ] && [ "$format" = tar ]; then
  truncate -s 100000 "$target"
  kill -KILL "$PPID"
  exit 1
fi
STANDIN
chmod +x "$scratch/standins/mmdebstrap"

# A whole tarball of a system, made by hand, as an earlier run would have left it.
make_tarball() {  # make_tarball FILE DAYS-OLD
  local tree
  tree=$(mktemp -d)
  mkdir -p "$tree/etc"
  echo 12.8 >"$tree/etc/debian_version"
  echo "made earlier" >"$tree/etc/made"
  tar -cf "$1" -C "$tree" .
  rm -rf "$tree"
  touch -d "$2 days ago" "$1"
}
made_by() { tar -xOf "$1" ./etc/made 2>/dev/null; }

# row NAME CACHE(empty|good|stale|directory|damaged|partial) MODE(ok|fails|killed)
#   EXPECTED_STATUS EXPECTED_CALLS EXPECTED_MAKER EXPECTED_SAYING
# EXPECTED_MAKER is what made the tarball the run leaves: "call 1", "earlier" or "none".
row() {
  local name=$1 found=$2 mode=$3 want_status=$4 want_calls=$5 want_maker=$6 want_saying=$7
  local state=$scratch/$name cache=$scratch/$name/cache
  mkdir -p "$state" "$cache"
  : >"$state/calls"
  echo "$mode" >"$state/mode"
  case $found in
    empty) ;;
    good) make_tarball "$cache/bookworm.tar" 1 ;;
    stale) make_tarball "$cache/bookworm.tar" 10 ;;
    directory) mkdir -p "$cache/bookworm.tar/etc" && echo 12.8 >"$cache/bookworm.tar/etc/debian_version" ;;
    damaged) make_tarball "$cache/bookworm.tar" 1 && truncate -s 3000 "$cache/bookworm.tar" ;;
    partial) make_tarball "$cache/bookworm.tar" 1 && truncate -s 3000 "$cache/bookworm.tar" &&
      head -c 5000 /dev/urandom >"$cache/bookworm.partial.tar" ;;
  esac
  local out status
  out=$(STATE=$state PATH="$scratch/standins:$PATH" "$bootstrap" "$cache" /etc/apt/sources.list 2>&1)
  status=$?
  check "$name: exit status $status (want $want_status)" [ "$status" -eq "$want_status" ]
  local calls
  calls=$(grep -c . "$state/calls")
  check "$name: mmdebstrap called $calls times (want $want_calls)" [ "$calls" -eq "$want_calls" ]
  if [ "$want_maker" = none ]; then
    check "$name: no tarball is left" [ ! -e "$cache/bookworm.tar" ]
  else
    check "$name: the cache holds a regular file" [ -f "$cache/bookworm.tar" ]
    check "$name: its tarball was made $want_maker" grep -qF "made $want_maker" <<<"$(made_by "$cache/bookworm.tar")"
  fi
  [ -z "$want_saying" ] || check "$name: says '$want_saying'" grep -qF -- "$want_saying" <<<"$out"
  if [ "$mode" != killed ]; then
    check "$name: nothing half-made is left" [ ! -e "$cache/bookworm.partial.tar" ]
  fi
  [ "$status" -eq "$want_status" ] || echo "     said: ${out//$'\n'/ | }"
}

row cold-cache        empty     ok     0  1 "by call 1" "bootstrapping"
row good-tarball      good      ok     0  0 earlier     ""
row stale-tarball     stale     ok     0  1 "by call 1" "bootstrapping"
row left-a-directory  directory ok     0  1 "by call 1" "no whole tarball"
row damaged-tarball   damaged   ok     0  1 "by call 1" "no whole tarball"
row killed-before     partial   ok     0  1 "by call 1" "no whole tarball"
row cold-and-failing  empty     fails  77 1 none        "SKIPPED: mmdebstrap could not make the system"
row stale-and-failing stale     fails  0  1 earlier     "the one of"
row killed-half-way   stale     killed 137 1 earlier    ""

# The run after the one killed half-way finds its leftovers and makes a whole system.
state=$scratch/killed-half-way
echo ok >"$state/mode"
STATE=$state PATH="$scratch/standins:$PATH" "$bootstrap" "$state/cache" /etc/apt/sources.list >/dev/null 2>&1
check "after a killed run: the next one ends well" [ $? -eq 0 ]
check "after a killed run: the tarball is made again" grep -qF "made by call 2" <<<"$(made_by "$state/cache/bookworm.tar")"
check "after a killed run: nothing half-made is left" [ ! -e "$state/cache/bookworm.partial.tar" ]

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "every cache ends as it should"
