#!/usr/bin/env bash
# Runs a command inside its own X display (Xvfb with openbox) and its own D-Bus session,
# and stops both afterwards, whatever the command's outcome.
# Usage: scripts/with-display.sh [--size WxH] command [args...]
set -euo pipefail
size=1920x1080
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi

display_free() {
  [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ]
}
num=90
while ! display_free "$num"; do num=$((num + 1)); done

workdir=$(mktemp -d -t pictova-display.XXXXXX)
pids=()
running() {
  # Exited but not yet waited for counts as gone.
  local state
  [ -r "/proc/$1/stat" ] && read -r _ _ state _ <"/proc/$1/stat" && [ "$state" != Z ]
}
stop() {
  # openbox has been seen to let a first SIGTERM pass and keep running: ask again every tenth
  # of a second, and kill it outright after two seconds.
  local pid=$1
  for _ in $(seq 1 20); do
    running "$pid" || break
    kill "$pid" 2>/dev/null || true
    sleep 0.1
  done
  if running "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  # Newest first: the window manager goes before the X server it talks to.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done
  rm -rf "$workdir"
}
trap cleanup EXIT INT TERM

# -noreset: otherwise the server resets when its last client leaves (the readiness probe below)
# and refuses connections meanwhile; openbox, starting then, would exit.
Xvfb ":$num" -noreset -screen 0 "${size}x24" -nolisten tcp +extension RANDR +extension Composite \
  >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$num"
for _ in $(seq 1 100); do
  if xdpyinfo >/dev/null 2>&1; then break; fi
  sleep 0.1
done
if ! xdpyinfo >/dev/null 2>&1; then
  echo "with-display: Xvfb did not start on :$num" >&2
  cat "$workdir/xvfb.log" >&2
  exit 1
fi
openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
pids+=($!)
wm_up=false
for _ in $(seq 1 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then wm_up=true; break; fi
  sleep 0.1
done
if ! $wm_up; then
  # Focus, activation and placement all need the window manager: no test run without it.
  echo "with-display: openbox did not start on :$num; its log:" >&2
  cat "$workdir/openbox.log" >&2
  exit 1
fi

# An X11 session of its own, also when started from a Wayland desktop (the program chooses how
# to hold its global shortcuts by these).
unset WAYLAND_DISPLAY SWAYSOCK
export XDG_SESSION_TYPE=x11
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
set +e
dbus-run-session -- "$@"
status=$?
set -e
if ! running "${pids[1]}"; then
  echo "with-display: openbox was not running at the end; its log:" >&2
  cat "$workdir/openbox.log" >&2
fi
exit $status
