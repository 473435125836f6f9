#!/usr/bin/env bash
# Starts the program on a repository under a private X server and session bus, with a home of its
# own, and prints for each round the time until its main window is shown and the proportional set
# size of the program and its web processes together a few seconds later.
# Usage: bench/startup.sh <path to pelmor> <repository> [rounds, default 3]
set -euo pipefail

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${PELMOR_STARTUP_BUS:-}" ]; then
  PELMOR_STARTUP_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
program=$(realpath "${1:?usage: bench/startup.sh <pelmor> <repository> [rounds]}")
repository=$(realpath "${2:?usage: bench/startup.sh <pelmor> <repository> [rounds]}")
rounds=${3:-3}

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -auth /dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

# The proportional set size in KiB of a process and every process below it.
pss_of_tree() {
  local pid=$1 total=0 child
  total=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
    total=$((total + $(pss_of_tree "$child")))
  done
  echo "$total"
}

for round in $(seq "$rounds"); do
  home="$work/home-$round"
  mkdir -p "$home"
  start=$(date +%s%N)
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    "$program" "$repository" >"$work/program.log" 2>&1 &
  program_pid=$!
  shown=""
  for _ in $(seq 3000); do
    if xdotool search --onlyvisible --pid "$program_pid" >/dev/null 2>&1; then
      shown=$(date +%s%N)
      break
    fi
    sleep 0.01
  done
  if [ -z "$shown" ]; then
    echo "startup: round $round: the main window was not shown" >&2
    cat "$work/program.log" >&2
    exit 1
  fi
  sleep 5
  pss=$(pss_of_tree "$program_pid")
  if [ -n "${PELMOR_STARTUP_DETAIL:-}" ]; then
    for pid in "$program_pid" $(cat /proc/"$program_pid"/task/*/children 2>/dev/null); do
      printf '  %s %d KiB\n' "$(tr '\0' ' ' </proc/"$pid"/cmdline | cut -c1-60)" \
        "$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup)"
    done
  fi
  printf 'round %d: main window shown after %d ms, proportional set size %d MiB\n' \
    "$round" $(((shown - start) / 1000000)) $((pss / 1024))
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
done
