#!/usr/bin/env bash
# scripts/setup on machines made of stand-ins: dpkg-query answers from a list of installed
# packages, apt-get installs into that list and removes from it what the machine says apt would
# remove (it refuses anyone but root, as the real one does, except for a simulation, which
# prints its Remv/Inst/Conf lines as the real one does), sudo runs its command as root unless
# told to refuse, id tells the user. Nothing is really installed. Each row is a machine; the
# checks are what got installed, what was said and the exit status.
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
if [ "$1" = -s ]; then
  if [ "$FAKE_UID" -ne 0 ]; then
    echo "NOTE: This is only a simulation!"
    echo "      apt-get needs root privileges for real execution."
  fi
  echo "Reading package lists..."
  if [ -e "$STATE/unsatisfiable" ]; then
    echo "The following packages have unmet dependencies:"
    echo " libfluidsynth-dev : Depends: libfluidsynth3 (= 2.3.1-2) but 2.3.1-2+b1 is to be installed"
    echo "E: Unable to correct problems, you have held broken packages." >&2
    exit 100
  fi
  # The first line as apt prints a package nothing depends on, the others with their dependents.
  dependents=""
  if [ -e "$STATE/removes" ]; then
    while read -r p; do
      echo "Remv $p [1:0.126.0-2]$dependents"
      dependents=" [libfluidsynth3:amd64 timidity:amd64 ]"
    done <"$STATE/removes"
  fi
  for p in "${@:3}"; do [[ $p == -* ]] || echo "Inst $p (1.0-1 Debian:12.5/stable [amd64])"; done
  for p in "${@:3}"; do [[ $p == -* ]] || echo "Conf $p (1.0-1 Debian:12.5/stable [amd64])"; done
  exit 0
fi
if [ "$FAKE_UID" -ne 0 ]; then
  echo "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)" >&2
  exit 100
fi
case $1 in
  update) [ -e "$STATE/no-network" ] && { echo "E: Failed to fetch the package lists" >&2; exit 100; } ;;
  install)
    [ -e "$STATE/install-fails" ] && { echo "E: Sub-process /usr/bin/dpkg returned an error code (1)" >&2; exit 100; }
    [ -e "$STATE/installs-nothing" ] && exit 0
    if [ -e "$STATE/removes" ]; then
      grep -vxF -f "$STATE/removes" "$STATE/installed" >"$STATE/kept"
      cat "$STATE/kept" >"$STATE/installed"
    fi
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

# row NAME UID INSTALLED FAULT EXPECTED_STATUS APT_CALLS [EXPECTED_SAYING...]
#   INSTALLED: all | none | all-but-one | jack1 (all but JACK 2's packages; JACK 1's come with
#     the fault that removes them)
#   FAULT: - | no-network | install-fails | installs-nothing | unsatisfiable | sudo-refuses |
#     no-sudo | removes=NAME,... (installed, and what apt would remove to install the rest)
#   No saying expected: it says nothing.
row() {
  local name=$1 uid=$2 installed=$3 fault=$4 want_status=$5 want_apt=$6
  shift 6
  local state="$scratch/$name" standins="$scratch/standins"
  mkdir "$state"
  case $installed in
    all) printf '%s\n' "${all[@]}" >"$state/installed" ;;
    none) : >"$state/installed" ;;
    all-but-one) printf '%s\n' "${all[@]}" | grep -vx "${all[3]}" >"$state/installed" ;;
    jack1) printf '%s\n' "${all[@]}" | grep -vxe jackd2 -e libjack-jackd2-dev >"$state/installed" ;;
  esac
  : >"$state/log"
  case $fault in
    -) ;;
    no-sudo) standins="$scratch/nosudo" ;;
    removes=*)
      tr , '\n' <<<"${fault#removes=}" >"$state/removes"
      cat "$state/removes" >>"$state/installed" ;;
    *) touch "$state/$fault" ;;
  esac
  cp "$state/installed" "$state/installed-before"
  local out status
  out=$(STATE=$state FAKE_UID=$uid PATH="$standins:$scratch/tools" "$setup" 2>&1)
  status=$?
  check "$name: exit status $status (want $want_status)" [ "$status" -eq "$want_status" ]
  local saying
  for saying in "$@"; do
    check "$name: says '$saying'" grep -qF -- "$saying" <<<"$out"
  done
  [ $# -gt 0 ] || check "$name: says nothing" [ -z "$out" ]
  local apt_calls
  apt_calls=$(grep -c '^apt-get' "$state/log")
  check "$name: apt-get called $apt_calls times (want $want_apt)" [ "$apt_calls" -eq "$want_apt" ]
  if [ "$want_status" -eq 0 ]; then
    local p missing=0
    for p in "${all[@]}"; do grep -qx "$p" "$state/installed" || missing=$((missing + 1)); done
    check "$name: every package installed afterwards" [ "$missing" -eq 0 ]
    check "$name: apt-get changed things only as root" \
      bash -c "! grep '^apt-get' '$state/log' | grep -v '^apt-get -s ' | grep -qv '(uid 0)'"
  else
    check "$name: nothing installed or removed" cmp -s "$state/installed-before" "$state/installed"
  fi
  [ "$status" -eq 0 ] || echo "     said: ${out//$'\n'/ | }"
}

n=${#all[@]}
root_line="as root, run: apt-get install --no-install-recommends ${all[3]}"
jack1=removes=jackd1,libjack-dev,libjack0
row complete-machine       0    all          -                0 0
row one-missing            0    all-but-one  -                0 3 "installing 1 package: ${all[3]}"
row all-missing            0    none         -                0 3 "installing $n packages: ${all[0]} ${all[1]}"
row no-network             0    none         no-network       1 1 "apt-get update failed"
row apt-install-fails      0    all-but-one  install-fails    1 3 "apt-get install failed"
row apt-installs-nothing   0    all-but-one  installs-nothing 1 3 "still not installed: ${all[3]}"
row apt-cannot-install     0    all-but-one  unsatisfiable    1 2 "unmet dependencies" "apt cannot install these"
row user-with-sudo         1000 none         -                0 3 "installing $n packages"
row user-complete-no-sudo  1000 all          no-sudo          0 0
row user-sudo-refused      1000 all-but-one  sudo-refuses     1 0 "sudo refused" "$root_line"
row user-without-sudo      1000 all-but-one  no-sudo          1 0 "$root_line"
row jack1-to-jack2         0    jack1        $jack1           0 3 \
  "replacing JACK 1 (jackd1 libjack-dev libjack0) with JACK 2" "installed 2 packages"
row users-package-would-go 1000 all-but-one  removes=mysynth  1 2 \
  "remove packages of yours: mysynth;" "apt-get install --no-install-recommends ${all[3]}"
row jack1-and-users-pkg    0    jack1        $jack1,jack-mixer 1 2 "remove packages of yours: jack-mixer;"

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "every machine set up as it should be"
