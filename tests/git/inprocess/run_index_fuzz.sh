#!/usr/bin/env bash
# Builds the fuzz target of the index reader with clang and libFuzzer, apart from the g++ build,
# and runs it for a while on seeds: the hostile indexes of index_bytes.h and indexes git wrote
# (versions 2, 3 and 4), besides what earlier runs found.
#   tests/git/inprocess/run_index_fuzz.sh <build dir> [seconds, default 5]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
out="$1/index_file_fuzz"
seconds="${2:-5}"
source "$top/tests/support/fuzz_build.sh"
require_fuzz_compiler run_index_fuzz
mkdir -p "$out/corpus" "$out/seeds"
binary="$out/index_file_fuzz"
sources=("$here/index_file_fuzz.cpp" "$top/src/git/inprocess/index_file.cpp" "$top/src/git/inprocess/index_folders.cpp"
  "$top/src/support/file_descriptor.cpp")
headers=("$here/index_bytes.h" "$here/index_fuzz_seeds.cpp" "$top"/src/git/inprocess/index_f*.h
  "$top/src/support/file_descriptor.h")
# Built again only when the script or one of the sources or headers changed.
if [ ! -x "$binary" ] || [ -n "$(find "$0" "$top/tests/support/fuzz_build.sh" "${sources[@]}" "${headers[@]}" -newer "$binary")" ]; then
  "$fuzz_compiler" -std=c++2b -O1 "$here/index_fuzz_seeds.cpp" -o "$out/index_fuzz_seeds" &
  seeds_built=$!
  fuzz_compile "$out" -I"$top/src" -I"$top/src/support" -- "${sources[@]}"
  wait "$seeds_built"
  "$fuzz_compiler" -fsanitize=fuzzer,address "${fuzz_objects[@]}" -o "$binary.new"
  rm -f "$out"/seeds/*
  "$out/index_fuzz_seeds" "$out/seeds"
  repository="$out/repository"
  rm -rf "$repository"
  git init --quiet "$repository"
  mkdir -p "$repository/a/b" "$repository/a.b"
  for file in a.txt a/b.txt a/b/c.txt a.b/d.txt "spaced name.txt"; do echo "$file" > "$repository/$file"; done
  git -C "$repository" add -A
  for version in 2 3 4; do
    git -C "$repository" update-index --index-version "$version"
    cp "$repository/.git/index" "$out/seeds/git-version-$version"
  done
  mv "$binary.new" "$binary"
fi
# Each seed once, whole; then inputs of at most 8 KB, which keep the runs many. The first folder
# collects new inputs; the seeds are only read.
"$binary" -rss_limit_mb=1024 -artifact_prefix="$out/" "$out"/seeds/*
exec "$binary" -max_len=8192 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -artifact_prefix="$out/" \
  "$out/corpus" "$out/seeds"
