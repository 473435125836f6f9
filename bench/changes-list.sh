#!/usr/bin/env bash
# Times the Changes list on 2,000 modified files against `git status` on the same repository:
# builds the repository in a temporary folder, times the status read, then the page's list
# (tree, rows and first render, in jsdom) with the status git gave.
#   bench/changes-list.sh [file count, default 2000]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
files=${1:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=Bench GIT_AUTHOR_EMAIL=bench@example.com
export GIT_COMMITTER_NAME=Bench GIT_COMMITTER_EMAIL=bench@example.com
repo=$work/repo
git init --quiet --initial-branch=main "$repo"
(
  cd "$repo"
  for ((i = 0; i < files; i++)); do
    dir="folder$((i % 40))/sub$((i % 7))"
    mkdir -p "$dir"
    echo "line" >"$dir/file$i.txt"
  done
  git add -A
  git commit --quiet -m "files"
  for ((i = 0; i < files; i++)); do echo "changed" >>"folder$((i % 40))/sub$((i % 7))/file$i.txt"; done
)

# The median of five status reads, in milliseconds.
times=()
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  git -C "$repo" status --porcelain=v1 >"$work/status.txt"
  times+=($((($(date +%s%N) - start) / 1000000)))
done
git_ms=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)

cd "$here/../frontend"
PELMOR_BENCH_PATHS=$(cut -c4- "$work/status.txt") npx vitest bench --run --outputJson "$work/bench.json" src/pages/main/changes/changes-list.bench.tsx >/dev/null
# shellcheck disable=SC2016  # the script is node's own
node -e '
  const report = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const result = report.files[0].groups[0].benchmarks[0];
  const gitMs = Number(process.argv[2]);
  const ratio = gitMs > 0 ? (result.mean / gitMs).toFixed(2) : "n/a";
  console.log(`changes list, ${process.argv[3]} files: mean ${result.mean.toFixed(1)} ms, p99 ${result.p99.toFixed(1)} ms; git status ${gitMs} ms; ratio ${ratio}`);
  if (result.mean > 300) process.exitCode = 1;
' "$work/bench.json" "$git_ms" "$files"
