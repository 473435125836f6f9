#!/usr/bin/env bash
# Runs the end-to-end tests against a built program under private X servers and a private session
# bus, started here and stopped on the way out.
#   e2e/run.sh <path to pelmor> [test files, default all]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
PELMOR_BINARY=$(realpath "$1")
export PELMOR_BINARY
shift

work=$(mktemp -d)
# The tests' temporary folders go under the run's own, which goes with it.
mkdir "$work/tmp"
export TMPDIR="$work/tmp"
focus_pid=""
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  if [ -n "$focus_pid" ] && kill "$focus_pid" 2>/dev/null; then wait "$focus_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cd "$here"
if [ $# -eq 0 ]; then set -- ./*.test.ts; fi

# Files named *focus.test.ts move the keyboard focus between windows, which needs a window manager:
# they run one at a time on a shared X server with openbox. The others run without one (a window
# manager places and sizes the windows itself), side by side, each file on an X server and with a
# home of its own (private-display.ts).
focus_tests=()
other_tests=()
for file in "$@"; do
  case "$(basename "$file")" in
    *focus.test.ts) focus_tests+=("$file") ;;
    *) other_tests+=("$file") ;;
  esac
done
# Two files at a time where there are cores to spare for them beside the other suites, else one
# (PELMOR_E2E_JOBS says otherwise); a launch that loses its inspector port to a neighbour is made
# again (webdriver.ts).
jobs=${PELMOR_E2E_JOBS:-$(($(nproc) >= 4 ? 2 : 1))}

# Runs in a background shell of its own, which stops its X server and window manager when it ends.
run_focus_tests() {
  local xvfb_pid="" wm_pid=""
  trap '[ -n "$wm_pid" ] && kill "$wm_pid"; [ -n "$xvfb_pid" ] && kill "$xvfb_pid"; true' EXIT
  trap 'exit 1' TERM
  # -displayfd picks a free display and tells us which.
  exec 3> "$work/display"
  # -noreset: by default the server resets whenever its last client leaves, and a client that
  # connects during the reset (the window manager after the first batch of tests) is turned away.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -auth /dev/null >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; return 1; }
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  # Ready once it has announced itself on the root window.
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || { echo "openbox did not start:"; cat "$work/wm.log"; return 1; }
  dbus-run-session -- npx --no-install tsx --test --test-concurrency=1 "${focus_tests[@]}"
}

status=0
# The focus tests beside the others, their report after the others'.
if [ ${#focus_tests[@]} -gt 0 ]; then
  run_focus_tests >"$work/focus.log" 2>&1 &
  focus_pid=$!
fi
if [ ${#other_tests[@]} -gt 0 ]; then
  # An unlocked keyring daemon on the run's bus, in a home of its own, before any program of the
  # tests can ask the bus for one: a daemon the bus started on demand would live in the user's
  # home with its keyring locked, and hold the name that a test's own daemon then could not take.
  keyring="$work/keyring"
  mkdir -m 700 "$keyring" "$keyring/data" "$keyring/config" "$keyring/runtime"
  # shellcheck disable=SC2016  # expanded by the inner shell
  PELMOR_E2E_PRIVATE_DISPLAY=1 PELMOR_E2E_KEYRING_HOME="$keyring" dbus-run-session -- sh -c '
    printf test | HOME="$PELMOR_E2E_KEYRING_HOME" XDG_DATA_HOME="$PELMOR_E2E_KEYRING_HOME/data" \
      XDG_CONFIG_HOME="$PELMOR_E2E_KEYRING_HOME/config" XDG_RUNTIME_DIR="$PELMOR_E2E_KEYRING_HOME/runtime" \
      gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null || exit 1
    exec "$@"' sh npx --no-install tsx --test --test-concurrency="$jobs" "${other_tests[@]}" || status=1
  # The daemon outlives the bus it was started on: found by its home.
  for environ in /proc/[0-9]*/environ; do
    if grep -qzx "HOME=$keyring" "$environ" 2>/dev/null; then
      pid=${environ#/proc/}
      kill "${pid%/environ}" 2>/dev/null || true
    fi
  done
fi
if [ -n "$focus_pid" ]; then
  wait "$focus_pid" || status=1
  focus_pid=""
  cat "$work/focus.log"
fi
exit $status
