#!/usr/bin/env bash
# scripts/setup on machines made of stand-ins: dpkg-query answers from a list of installed
# packages, apt-get installs into that list (and refuses anyone but root, as the real one
# does), sudo runs its command as root unless told to refuse, id tells the user. Nothing is
# really installed. Each row is a machine; the checks are what got installed, what was said
# and the exit status.
set -uo pipefail
setup=$1
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mapfile -t all < <("$setup" --list)

# The few real tools the script and the stand-ins use; the host's own sudo and apt stay out.
mkdir "$scratch/tools" "$scratch/standins"
for tool in bash env sed tr cat grep true; do ln -s "$(type -P "$tool")" "$scratch/tools/$tool"; done

cat >"$scratch/standins/id" <<'STANDIN'
#!/bin/bash
[ "$1" = -u ] && echo "$FAKE_UID"
STANDIN
cat >"$scratch/standins/dpkg-query" <<'STANDIN'
#!/bin/bash
shift 2  # -W -f=FORMAT
status=0
for p in "$@"; do
  if grep -qx "$p" "$STATE/installed"; then echo "ii $p"
  else echo "dpkg-query: no packages found matching $p" >&2; status=1; fi
done
exit $status
STANDIN
cat >"$scratch/standins/apt-get" <<'STANDIN'
#!/bin/bash
echo "apt-get $* (uid $FAKE_UID)" >>"$STATE/log"
if [ "$FAKE_UID" -ne 0 ]; then
  echo "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)" >&2
  exit 100
fi
case $1 in
  update) [ -e "$STATE/no-network" ] && { echo "E: Failed to fetch the package lists" >&2; exit 100; } ;;
  install)
    [ -e "$STATE/install-fails" ] && { echo "E: Sub-process /usr/bin/dpkg returned an error code (1)" >&2; exit 100; }
    [ -e "$STATE/installs-nothing" ] && exit 0
    for p in "$@"; do [[ $p == -* || $p == install ]] || echo "$p" >>"$STATE/installed"; done ;;
esac
exit 0
STANDIN
cat >"$scratch/standins/sudo" <<'STANDIN'
#!/bin/bash
echo "sudo $*" >>"$STATE/log"
[ -e "$STATE/sudo-refuses" ] && { echo "Sorry, user may not run sudo on this host." >&2; exit 1; }
FAKE_UID=0 exec "$@"
STANDIN
chmod +x "$scratch/standins/"*
mkdir "$scratch/nosudo"
for s in id dpkg-query apt-get; do ln -s "$scratch/standins/$s" "$scratch/nosudo/$s"; done

# row NAME UID INSTALLED(all|none|all-but-one) FAULT(-|no-network|install-fails|
#   installs-nothing|sudo-refuses|no-sudo) EXPECTED_STATUS EXPECTED_SAYING APT_CALLS
row() {
  local name=$1 uid=$2 installed=$3 fault=$4 want_status=$5 want_saying=$6 want_apt=$7
  local state="$scratch/$name" standins="$scratch/standins"
  mkdir "$state"
  case $installed in
    all) printf '%s\n' "${all[@]}" >"$state/installed" ;;
    none) : >"$state/installed" ;;
    all-but-one) printf '%s\n' "${all[@]}" | grep -vx "${all[3]}" >"$state/installed" ;;
  esac
  : >"$state/log"
  case $fault in
    -) ;;
    no-sudo) standins="$scratch/nosudo" ;;
    *) touch "$state/$fault" ;;
  esac
  local out status
  out=$(STATE=$state FAKE_UID=$uid PATH="$standins:$scratch/tools" "$setup" 2>&1)
  status=$?
  check "$name: exit status $status (want $want_status)" [ "$status" -eq "$want_status" ]
  if [ -n "$want_saying" ]; then
    check "$name: says '$want_saying'" grep -qF -- "$want_saying" <<<"$out"
  else
    check "$name: says nothing" [ -z "$out" ]
  fi
  local apt_calls
  apt_calls=$(grep -c '^apt-get' "$state/log")
  check "$name: apt-get called $apt_calls times (want $want_apt)" [ "$apt_calls" -eq "$want_apt" ]
  if [ "$want_status" -eq 0 ]; then
    local p missing=0
    for p in "${all[@]}"; do grep -qx "$p" "$state/installed" || missing=$((missing + 1)); done
    check "$name: every package installed afterwards" [ "$missing" -eq 0 ]
    check "$name: apt-get ran only as root" bash -c "! grep '^apt-get' '$state/log' | grep -qv '(uid 0)'"
  fi
  [ "$status" -eq 0 ] || echo "     said: ${out//$'\n'/ | }"
}

n=${#all[@]}
row complete-machine       0    all          -                0 ""                                          0
row one-missing            0    all-but-one  -                0 "installing 1 package: ${all[3]}"           2
row all-missing            0    none         -                0 "installing $n packages: ${all[0]} ${all[1]}" 2
row no-network             0    none         no-network       1 "apt-get update failed"                    1
row apt-install-fails      0    all-but-one  install-fails    1 "apt-get install failed"                   2
row apt-installs-nothing   0    all-but-one  installs-nothing 1 "still not installed: ${all[3]}"           2
row user-with-sudo         1000 none         -                0 "installing $n packages"                    2
row user-complete-no-sudo  1000 all          no-sudo          0 ""                                          0
row user-sudo-refused      1000 all-but-one  sudo-refuses     1 "sudo refused"                             0
row user-without-sudo      1000 all-but-one  no-sudo          1 "as root, run: apt-get install ${all[3]}"  0

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "every machine set up as it should be"
