#!/usr/bin/env bash
# Starts the program on a repository under a private X server and session bus, with a home of its
# own, and, in the same run, a bare host of the same web engine (bench/bare_web_host.c, built
# here) with the program's graphics environment and web settings showing a blank page in a window
# of the main window's size. Rounds alternate between the two. Prints for each round the time
# until the window is shown and the proportional set size of the process and its web processes
# together a few seconds later, then the program's ranges as differences from the bare host's.
# Aims: the main window within bare + 200 ms and bare + 50 MiB.
# Usage: bench/startup.sh <path to pelmor> <repository> [rounds, default 3]
set -euo pipefail

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${PELMOR_STARTUP_BUS:-}" ]; then
  PELMOR_STARTUP_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:?usage: bench/startup.sh <pelmor> <repository> [rounds]}")
repository=$(realpath "${2:?usage: bench/startup.sh <pelmor> <repository> [rounds]}")
rounds=${3:-3}

work=$(mktemp -d)
xvfb_pid=""
started_pid=""
cleanup() {
  [ -n "$started_pid" ] && kill "$started_pid" 2>/dev/null && wait "$started_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

bare_host=$work/bare_web_host
# shellcheck disable=SC2046
cc -O2 -o "$bare_host" "$here/bare_web_host.c" $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -auth /dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY

# The proportional set size in KiB of a process and every process below it.
pss_of_tree() {
  local pid=$1 total=0 child children
  total=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  children=$(cat /proc/"$pid"/task/*/children 2>/dev/null || true)
  for child in $children; do
    total=$((total + $(pss_of_tree "$child")))
  done
  echo "$total"
}

# Starts "$@" with a home of its own, waits until it shows a window and, five seconds later,
# reads its memory; sets shown_ms and pss_mib, and window (the shown window's id).
measure() {
  local label=$1 home=$2
  shift 2
  mkdir -p "$home"
  local start shown=""
  start=$(date +%s%N)
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    "$@" >"$work/$label.log" 2>&1 &
  started_pid=$!
  for _ in $(seq 3000); do
    if window=$(xdotool search --onlyvisible --pid "$started_pid" 2>/dev/null | head -n1) && [ -n "$window" ]; then
      shown=$(date +%s%N)
      break
    fi
    sleep 0.01
  done
  if [ -z "$shown" ]; then
    echo "startup: $label: no window was shown" >&2
    cat "$work/$label.log" >&2
    exit 1
  fi
  sleep 5
  local pss
  pss=$(pss_of_tree "$started_pid")
  if [ -n "${PELMOR_STARTUP_DETAIL:-}" ]; then
    for pid in "$started_pid" $(cat /proc/"$started_pid"/task/*/children 2>/dev/null); do
      printf '  %s %d KiB\n' "$(tr '\0' ' ' </proc/"$pid"/cmdline | cut -c1-60)" \
        "$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup)"
    done
  fi
  shown_ms=$(((shown - start) / 1000000))
  pss_mib=$((pss / 1024))
}

stop_started() {
  kill "$started_pid"
  wait "$started_pid" 2>/dev/null || true
  started_pid=""
}

# The graphics environment the program chose for itself (its diagnostic line), for the bare host.
bare_environment() {
  local line
  line=$(grep -m1 '^pelmor: graphics mode=' "$work/program.log" || true)
  case $line in *disable_dmabuf=true*) echo WEBKIT_DISABLE_DMABUF_RENDERER=1 ;; esac
  case $line in *disable_compositing=true*) echo WEBKIT_DISABLE_COMPOSITING_MODE=1 ;; esac
  case $line in *renderer=software*) echo LIBGL_ALWAYS_SOFTWARE=1 ;; esac
  case $line in *gtk_backend=x11*) echo GDK_BACKEND=x11 ;; esac
}

program_times=() program_memory=() bare_times=() bare_memory=()
for round in $(seq "$rounds"); do
  measure program "$work/home-$round" "$program" "$repository"
  program_times+=("$shown_ms") program_memory+=("$pss_mib")
  read -r width height < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^WIDTH/ {w=$2} /^HEIGHT/ {h=$2} END {print w, h}')
  stop_started
  printf 'round %d: main window shown after %d ms, proportional set size %d MiB\n' "$round" "$shown_ms" "$pss_mib"

  mapfile -t graphics < <(bare_environment)
  measure bare "$work/bare-$round" env "${graphics[@]}" "$bare_host" "$work/bare-$round" "$width" "$height"
  bare_times+=("$shown_ms") bare_memory+=("$pss_mib")
  stop_started
  printf 'round %d: bare host (%s, %dx%d) shown after %d ms, proportional set size %d MiB\n' "$round" \
    "${graphics[*]:-no graphics variables}" "$width" "$height" "$shown_ms" "$pss_mib"
done

# The lowest, the median and the highest of the numbers given.
range() {
  printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {printf "%d-%d (median %d)", v[1], v[NR], v[int((NR + 1) / 2)]}'
}
differences() {
  local -n ours=$1 theirs=$2
  local i out=()
  for i in "${!ours[@]}"; do out+=($((ours[i] - theirs[i]))); done
  range "${out[@]}"
}
printf 'main window: %s ms, bare host %s ms: bare + %s ms (aim: + 200 ms)\n' \
  "$(range "${program_times[@]}")" "$(range "${bare_times[@]}")" "$(differences program_times bare_times)"
printf 'memory: %s MiB, bare host %s MiB: bare + %s MiB (aim: + 50 MiB)\n' \
  "$(range "${program_memory[@]}")" "$(range "${bare_memory[@]}")" "$(differences program_memory bare_memory)"
