#!/usr/bin/env bash
# Times the AI conflict review in jsdom: opened until usable and switched to the second region,
# once with sides of about 200 bytes and once with about 200 KB per side (original, ours, theirs,
# ancestor and proposal of each of three regions). Prints the mean and p99 of each and their ratio.
#   bench/ai-conflict-review.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$here/../frontend"
npx vitest bench --run --outputJson "$work/bench.json" src/pages/main/ai-conflicts/conflict-review.bench.tsx >/dev/null
# shellcheck disable=SC2016  # the script is node's own
node -e '
  const report = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const [small, large] = report.files[0].groups[0].benchmarks;
  for (const result of [small, large])
    console.log(`${result.name}: mean ${result.mean.toFixed(1)} ms, p99 ${result.p99.toFixed(1)} ms`);
  console.log(`200 KB sides against small sides: ${(large.mean / small.mean).toFixed(2)} times`);
' "$work/bench.json"
