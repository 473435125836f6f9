#!/usr/bin/env bash
# Times the stash dialog in jsdom over 10,000 changed files in 100 folders: opening it, Arrow Down
# from the first row, and one folder checkbox of the tree (each after opening, which is included).
# Prints the mean and p99 of each, in milliseconds.
#   bench/stash-dialog.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$here/../frontend"
npx vitest bench --run --outputJson "$work/bench.json" src/pages/main/stash/stash-dialog.bench.tsx >/dev/null
# shellcheck disable=SC2016  # the script is node's own
node -e '
  const report = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  for (const result of report.files[0].groups[0].benchmarks)
    console.log(`${result.name}: mean ${result.mean.toFixed(1)} ms, p99 ${result.p99.toFixed(1)} ms`);
' "$work/bench.json"
