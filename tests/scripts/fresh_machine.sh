#!/usr/bin/env bash
# The README's promise on a machine that has nothing: a minimal Debian 12 made with
# mmdebstrap, this repository's last commit cloned into it, and there, as an ordinary user
# with sudo, the README's first command run exactly as written until the demo song is heard
# on a null sink of a sound server of the stage's own; then the player is stopped.
#   tests/scripts/fresh_machine.sh              scripts/run, until the demo is heard
#   tests/scripts/fresh_machine.sh scripts/test  any other command, to its end
# The X server and the sound server run from this machine, on sockets inside the new
# system: they are the stage's tools, so nothing is installed there before the command is.
# The bootstrap tarball and the downloaded packages are kept in a cache outside the clone
# (BRISOLA_FRESH_CACHE, by default ~/.cache/brisola-fresh), where fresh_bootstrap.sh keeps
# the tarball whole and fresh. Exits 77 when this machine cannot make such a system, saying
# why. Everything it starts is stopped by its pid and every mount is undone on any exit.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
command=${1:-scripts/run}
cache=${BRISOLA_FRESH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brisola-fresh}
limit_s=${BRISOLA_FRESH_LIMIT_S:-1500}  # the whole stage; a stuck download ends it
user=tester

say() { printf 'fresh machine: %s\n' "$*"; }
skip() {
  say "SKIPPED: $*"
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "making a system to chroot into needs root"
for tool in mmdebstrap git Xvfb pulseaudio pactl parecord sox; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup mmdebstrap)"
done
free_kb=$(df -Pk /var/tmp | awk 'NR == 2 { print $4 }')
[ "$free_kb" -gt $((6 * 1024 * 1024)) ] || skip "less than 6 GB free in /var/tmp"

# The cache is one for every run on this machine: a second run waits for the first, whose
# bootstrap writes the tarball there and whose apt holds the lock of the downloads folder
# that both systems share (apt in the other would fail at once).
mkdir -p "$cache/archives/partial"
exec 9>"$cache/lock"
if ! flock -n 9; then
  say "waiting for another run that uses $cache"
  flock -w "$limit_s" 9 || { say "FAIL: $cache was still in use after $limit_s s"; exit 1; }
fi
started=$(date +%s)
root=$(mktemp -d /var/tmp/brisola-fresh.XXXXXX)
scratch=$(mktemp -d)
mounts=()
pids=()

# Every process whose root is the new system: only the stage's own command runs there.
processes_inside() {
  local link
  for link in /proc/[0-9]*/root; do
    [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && { link=${link#/proc/}; echo "${link%/root}"; }
  done
  return 0
}
cleanup() {
  local status=$? i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for pid in $(processes_inside); do kill -TERM "$pid" 2>/dev/null || true; done
  sleep 1
  for pid in "${pids[@]}" $(processes_inside); do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
  done
  # Never remove a folder that still has something mounted in it: that would be this
  # machine's /dev or the package cache.
  if grep -qF " $root" /proc/self/mountinfo; then
    say "mounts are left under $root; it is not removed"
    status=1
  else
    rm -rf "$root"
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bind() {  # bind SOURCE TARGET-INSIDE [OPTION...]
  local target=$root$2 source=$1
  shift 2
  mkdir -p "$target"
  mount "$@" "$source" "$target"
  mounts+=("$target")
}

say "making a minimal Debian 12 in $root"
tarball=$cache/bookworm.tar
# The host's Debian sources; others (which need keys the new system lacks) are left out.
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  if grep -q 'debian-archive-keyring\|deb\.debian\.org\|/debian' "$file" &&
    ! grep -i 'signed-by' "$file" | grep -qv 'debian-archive-keyring'; then
    sources+=("$file")
  fi
done
[ ${#sources[@]} -gt 0 ] || skip "this machine has no Debian apt sources to bootstrap from"
status=0
"$here/tests/scripts/fresh_bootstrap.sh" "$cache" "${sources[@]}" || status=$?
[ "$status" -eq 0 ] || exit "$status"
tar -C "$root" --exclude='./dev/*' -xf "$tarball"

bind /dev /dev --bind
bind /dev/pts /dev/pts --bind
bind tmpfs /dev/shm -t tmpfs
bind /proc /proc --bind
bind /sys /sys --bind
bind "$cache/archives" /var/cache/apt/archives --bind  # downloads only: nothing is installed
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.1.1 %s\n' "$(hostname)" >>"$root/etc/hosts"
# apt keeps what it downloads, so that the next run fetches nothing it already has.
echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/10keep"

chroot "$root" useradd --create-home --shell /bin/bash --groups sudo "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
chmod 440 "$root/etc/sudoers.d/$user"
home=/home/$user
git clone -q --no-local "$here" "$root$home/brisola"
say "cloned $(git -C "$here" log -1 --format='%h %s' | cut -c1-70)"
[ -z "$(git -C "$here" status --porcelain)" ] || say "(the work tree's uncommitted changes are not in it)"
chroot "$root" chown -R "$user:$user" "$home/brisola"
uid=$(chroot "$root" id -u "$user")
gid=$(chroot "$root" id -g "$user")
sudo_gid=$(chroot "$root" getent group sudo | cut -d: -f3)

# The stage's servers, on sockets the new system sees: an X server (its abstract socket is
# seen from any root) and a sound server with a null sink, recorded on its monitor.
run=$root/run/fresh
mkdir -p "$run"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$scratch/display" \
  >"$scratch/xvfb.log" 2>&1 9>&- &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
display=:$(cat "$scratch/display")
# The servers and their tools keep their settings and cookie in the stage's own folder, and
# stay off any session bus: the sound server would claim its names there, and would not start
# where another server holds them.
export PULSE_SERVER=unix:$run/native XDG_RUNTIME_DIR=$scratch XDG_CONFIG_HOME=$scratch/config
export DBUS_SESSION_BUS_ADDRESS=disabled:
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no \
  --disable-shm=yes --high-priority=no --log-target=file:"$scratch/pa.log" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$run/native" \
  -L "module-null-sink sink_name=fresh_sink rate=44100 channels=2" -L module-always-sink \
  </dev/null >"$scratch/pa.out" 2>&1 9>&- &
pids+=($!)
for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || { say "FAIL: the sound server did not start"; exit 1; }
chmod 777 "$run/native"
mkdir -m700 "$run/user"
chown "$uid:$gid" "$run/user"
parecord --latency-msec=50 --device=fresh_sink.monitor --file-format=wav "$scratch/heard.wav" \
  </dev/null 9>&- &
recorder=$!
pids+=("$recorder")

# The command as the user types it: a login of the new user, with a display and a sound
# server as a desktop session has them, and no locale (a minimal system sets none).
say "running '$command' as $user (log: $scratch/command.log while it runs)"
chroot --userspec="$uid:$gid" --groups="$sudo_gid" "$root" env -i HOME="$home" USER="$user" \
  LOGNAME="$user" SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin TERM=dumb \
  DISPLAY="$display" PULSE_SERVER="unix:/run/fresh/native" XDG_RUNTIME_DIR="/run/fresh/user" \
  bash -c 'cd ~/brisola && exec '"$command" \
  </dev/null >"$scratch/command.log" 2>&1 9>&- &
command_pid=$!
pids+=("$command_pid")

elapsed() { echo $(($(date +%s) - started)); }
show_log() { sed 's/^/  | /' "$scratch/command.log" | tail -n "${1:-40}"; }

if [ "$command" != scripts/run ]; then
  status=0
  wait "$command_pid" || status=$?
  show_log 60
  say "'$command' ended with status $status after $(elapsed) s"
  exit "$status"
fi

# Until the player's stream is on the sink, the command still sets up and builds.
heard=false
while [ "$(elapsed)" -lt "$limit_s" ]; do
  if ! kill -0 "$command_pid" 2>/dev/null; then
    show_log
    say "FAIL: '$command' ended before any sound, after $(elapsed) s"
    exit 1
  fi
  if [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]; then
    sleep 4
    heard=true
    break
  fi
  sleep 1
done
$heard || { show_log; say "FAIL: no sound within $limit_s s"; exit 1; }
kill -INT "$recorder"
wait "$recorder" || true
# The last three seconds, while the demo plays.
rms=$(sox "$scratch/heard.wav" -n trim -3 stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
grep -E '^scripts/setup:' "$scratch/command.log" | cut -c1-160 | sed 's/^/  | /'
if ! kill -0 "$command_pid" 2>/dev/null; then
  show_log
  say "FAIL: the player ended by itself"
  exit 1
fi
if ! awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.001) }'; then
  show_log
  say "FAIL: the demo's stream is on the sink but nothing is heard (RMS ${rms:-none})"
  exit 1
fi
say "the demo song is heard (RMS $rms over its last 3 s) after $(elapsed) s; stopping it"
exit 0
