#!/usr/bin/env bash
# Runs `make test` as CI does on a small, busy machine: in a fresh clone of this repository, three
# times in a row, pinned to two processors (0 and 1) that four busy loops share with it, each run
# from an empty build folder and the first from an empty compiler cache (a cache of its own, which
# the later runs then find warm). Prints each run's time; stops at the first failing run, printing
# the end of its output. The clone and the cache are removed at the end; the runs' output stays in
# the folder it names.
#   scripts/loaded-test-run.sh [runs, default 3]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
cpus=0,1
work=$(mktemp -d)
logs=$(mktemp -d "${TMPDIR:-/tmp}/pelmor-loaded-runs-XXXXXX")
busy=()
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

git clone --quiet --no-hardlinks "$top" "$work/pelmor"
echo "clone of $(git -C "$work/pelmor" rev-parse --short HEAD) in $work/pelmor; output in $logs"
for _ in 1 2 3 4; do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  busy+=($!)
done

export CCACHE_DIR="$work/ccache"
status=0
for run in $(seq "$runs"); do
  rm -rf "$work/pelmor/build"
  log="$logs/run-$run.log"
  start=$(date +%s)
  if (cd "$work/pelmor" && taskset -c "$cpus" make test) >"$log" 2>&1; then result=passed; else result=FAILED; fi
  seconds=$(($(date +%s) - start))
  echo "run $run: $result in $seconds s ($((seconds / 60)) min $((seconds % 60)) s), load $(cut -d' ' -f1-3 /proc/loadavg)"
  if [ "$result" = FAILED ]; then
    tail -n 40 "$log"
    status=1
    break
  fi
done
exit $status
