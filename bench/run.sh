#!/usr/bin/env bash
# Makes the benchmark repositories (once, under <build-dir>/bench-repos) and runs the benchmarks.
# Usage: bench/run.sh <build-dir> [--only <text in a case name>] [--rounds <n>]
#   (--only scale runs the cases of scale, on repositories made for them only then)
#   (the build must have PELMOR_BENCH=ON: <build-dir>/bench/pelmor_bench)
set -euo pipefail

build=${1:?usage: bench/run.sh <build-dir> [--only <text>] [--rounds <n>]}
shift
here=$(cd "$(dirname "$0")" && pwd)
runner="$build/bench/pelmor_bench"
if [ ! -x "$runner" ]; then
  echo "bench/run.sh: $runner is missing: configure with -DPELMOR_BENCH=ON and build it" >&2
  exit 1
fi
repos="$build/bench-repos"
scale=
for argument in "$@"; do
  if [[ $argument == *scale* ]]; then scale=--scale; fi
done
"$here/make-repos.sh" "$repos" $scale
exec "$runner" --repos "$repos" "$@"
