#!/usr/bin/env bash
# Runs the end-to-end tests against a built program: a private X server and session bus, started
# here and stopped on the way out.
#   e2e/run.sh <path to pelmor> [test files, default all]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export PELMOR_BINARY=$(realpath "$1")
shift

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display and tells us which.
exec 3> "$work/display"
# -noreset: by default the server resets whenever its last client leaves, and a client that connects
# during the reset (the window manager after the first batch of tests) is turned away.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -auth /dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

cd "$here"
if [ $# -eq 0 ]; then set -- ./*.test.ts; fi

# Files named *focus.test.ts move the keyboard focus between windows, which needs a window manager;
# the others run without one, since a window manager places and sizes the windows itself.
focus_tests=()
other_tests=()
for file in "$@"; do
  case "$(basename "$file")" in
    *focus.test.ts) focus_tests+=("$file") ;;
    *) other_tests+=("$file") ;;
  esac
done

status=0
run_tests() { dbus-run-session -- npx --no-install tsx --test --test-concurrency=1 "$@" || status=1; }
[ ${#other_tests[@]} -eq 0 ] || run_tests "${other_tests[@]}"
if [ ${#focus_tests[@]} -gt 0 ]; then
  # Ready once it has announced itself on the root window.
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || { echo "openbox did not start:"; cat "$work/wm.log"; exit 1; }
  run_tests "${focus_tests[@]}"
fi
exit $status
