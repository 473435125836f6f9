#!/usr/bin/env bash
# Runs the end-to-end tests against a built program: a private X server and session bus, started
# here and stopped on the way out.
#   e2e/run.sh <path to pelmor>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export PELMOR_BINARY=$(realpath "$1")

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display and tells us which.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -auth /dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

cd "$here"
dbus-run-session -- npx --no-install tsx --test --test-concurrency=1 ./*.test.ts
