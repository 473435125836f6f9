#!/usr/bin/env bash
# Times the sidebar in jsdom: 5,000 local branches, 20,000 remote-tracking branches under two
# remotes and 10,000 tags rendered, and one filter keystroke of the create-branch list over the
# 20,000 remote branches. Prints the mean and p99 of each, in milliseconds.
#   bench/sidebar.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$here/../frontend"
npx vitest bench --run --outputJson "$work/bench.json" src/pages/main/sidebar/sidebar.bench.tsx >/dev/null
# shellcheck disable=SC2016  # the script is node's own
node -e '
  const report = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  for (const result of report.files[0].groups[0].benchmarks)
    console.log(`${result.name}: mean ${result.mean.toFixed(1)} ms, p99 ${result.p99.toFixed(1)} ms`);
' "$work/bench.json"
