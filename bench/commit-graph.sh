#!/usr/bin/env bash
# Times the commit graph's lane layout over 10,000 and 50,000 rows with 5, 30 and 100 lanes, and
# the ancestry highlight of one hover over 50,000 rows (aim: within one 16 ms frame). Prints the
# mean and p99 of each, in milliseconds.
#   bench/commit-graph.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$here/../frontend"
npx vitest bench --run --outputJson "$work/bench.json" src/pages/main/log/commit-graph.bench.ts >/dev/null
# shellcheck disable=SC2016  # the script is node's own
node -e '
  const report = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  for (const group of report.files[0].groups)
    for (const result of group.benchmarks)
      console.log(`${result.name}: mean ${result.mean.toFixed(1)} ms, p99 ${result.p99.toFixed(1)} ms`);
' "$work/bench.json"
