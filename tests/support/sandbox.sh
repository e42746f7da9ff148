# shellcheck shell=bash
# Private servers for the end-to-end scripts, sourced: an X server, a session bus and a sound
# server of the script's own, on sockets in a folder of its own, so that nothing the user runs
# is seen or changed. Everything started here, or handed to track, is stopped by its pid when
# the script exits; nothing else is.
#   source "$(dirname "$0")/../support/sandbox.sh"   (the path from the script's folder)

sandbox_pids=()
sandbox_scratch=

# The tools read window titles and file names in UTF-8 (xdotool finds "開く" only so); a
# login on a minimal system sets no locale at all.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then export LC_ALL=C.UTF-8; fi

# No session bus but the script's own (start_session_bus): a sound server started here would
# claim its names on the user's bus, and refuses to start where the user's server has them.
export DBUS_SESSION_BUS_ADDRESS=disabled:

# Exits 77 (skipped) with the reason given.
skip() {
  echo "SKIPPED: $*"
  exit 77
}
# True when every tool given is installed.
have_tools() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || return 1; done
}
# Skips the script unless every tool given is installed.
need_tools() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
}

# Stops PID with the exit, newest first; "forget PID" once the script has stopped it itself.
track() { sandbox_pids+=("$@"); }
forget() {
  local kept=() pid
  for pid in "${sandbox_pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  sandbox_pids=("${kept[@]}")
}
# Stops PID with the signal given (TERM by default) and waits for it.
stop_pid() {
  kill -"${2:-TERM}" "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  forget "$1"
}
sandbox_cleanup() {
  local i pid
  for ((i = ${#sandbox_pids[@]} - 1; i >= 0; i--)); do
    pid=${sandbox_pids[i]}
    kill -CONT "$pid" 2>/dev/null || true  # a server the script froze hears the TERM
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${sandbox_pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true  # still there after 5 s
    wait "$pid" 2>/dev/null || true
  done
  sandbox_pids=()
  if [ -n "$sandbox_scratch" ]; then rm -rf "$sandbox_scratch"; fi
  return 0
}
trap sandbox_cleanup EXIT

# Removes DIR, a folder of the script's own, with the exit.
remove_at_exit() { sandbox_scratch=$1; }

# The settings and run-time folders of the script's own in DIR: the user's volume and
# SoundFont are neither read nor changed. No sound server until start_pulse names one, not
# the user's either.
use_own_config() {
  export XDG_CONFIG_HOME=$1/config
  mkdir -m700 "$1/run"
  export XDG_RUNTIME_DIR=$1/run
  export PULSE_SERVER=unix:$1/run/no-sound-server
}

# An X server of 1024x768 at 96 dpi on a display number it picks itself; exports DISPLAY.
start_xvfb() {  # start_xvfb DIR
  Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$1/display" \
    >"$1/xvfb.log" 2>&1 &
  track $!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
  [ -s "$1/display" ] || { echo "Xvfb did not start"; exit 1; }
  DISPLAY=:$(cat "$1/display")
  export DISPLAY
}

# A session bus on DIR/bus; exports DBUS_SESSION_BUS_ADDRESS.
start_session_bus() {  # start_session_bus DIR
  dbus-daemon --session --nofork --address="unix:path=$1/bus" >"$1/dbus.log" 2>&1 &
  track $!
  for _ in $(seq 100); do [ -S "$1/bus" ] && break; sleep 0.05; done
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$1/bus
}

# A sound server on DIR/native with one null sink of 44.1 kHz stereo named SINK, its log in
# DIR/pa.log; exports PULSE_SERVER and sets pulse_pid. False when it does not answer within
# 10 s. Call use_own_config first: its run-time folder is the server's.
pulse_pid=
start_pulse() {  # start_pulse DIR SINK
  rm -f "$1/native"
  # Without shared memory: its memfd path aborts the server now and then (PulseAudio 16).
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no \
    --disable-shm=yes --high-priority=no --log-target=file:"$1/pa.log" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$1/native" \
    -L "module-null-sink sink_name=$2 rate=44100 channels=2" -L module-always-sink \
    </dev/null >"$1/pa.out" 2>&1 3>&- &
  pulse_pid=$!
  track "$pulse_pid"
  export PULSE_SERVER=unix:$1/native
  for _ in $(seq 200); do pactl info >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

# PipeWire as a desktop runs it, on DIR's run-time folder: its core, WirePlumber and
# pipewire-pulse (PulseAudio's protocol on DIR/run/pulse/native), with one null sink named SINK
# as the default; logs in DIR/pw*.log. Exports PULSE_SERVER and sets pipewire_pid (the core's).
# False when it does not answer within 10 s. Call use_own_config and start_session_bus first.
pipewire_pid=
start_pipewire() {  # start_pipewire DIR SINK
  local socket=$XDG_RUNTIME_DIR/pipewire-0
  pipewire </dev/null >"$1/pw.log" 2>&1 3>&- &
  pipewire_pid=$!
  track "$pipewire_pid"
  for _ in $(seq 200); do [ -S "$socket" ] && break; sleep 0.05; done
  [ -S "$socket" ] || return 1
  wireplumber </dev/null >"$1/pw-wireplumber.log" 2>&1 3>&- &
  track $!
  pipewire-pulse </dev/null >"$1/pw-pulse.log" 2>&1 3>&- &
  track $!
  export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
  local answered=false
  for _ in $(seq 200); do pactl info >/dev/null 2>&1 && answered=true && break; sleep 0.05; done
  $answered || return 1
  pactl load-module module-null-sink sink_name="$2" rate=44100 channels=2 >/dev/null &&
    pactl set-default-sink "$2"
}

# Records SINK's monitor into FILE (with any more parecord options given); sets recorder_pid.
# The recorder gets no data for its first two seconds or so.
recorder_pid=
start_recorder() {  # start_recorder SINK FILE [OPTION...]
  local sink=$1 file=$2
  shift 2
  parecord --latency-msec=20 --device="$sink.monitor" --file-format=wav "$@" "$file" \
    </dev/null 3>&- &
  recorder_pid=$!
  track "$recorder_pid"
}
# Ends the recording, so that its file is whole; false when the recorder had already gone.
stop_recorder() {
  local status=0
  kill -INT "$recorder_pid" 2>/dev/null || status=1
  wait "$recorder_pid" 2>/dev/null || true
  forget "$recorder_pid"
  recorder_pid=
  return "$status"
}
