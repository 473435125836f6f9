#!/usr/bin/env bash
# The fuzz target of the index reader, built with clang and libFuzzer apart from the g++ code: the
# build builds it with its seeds (tests/git/inprocess/CMakeLists.txt) and its test only runs it, for
# a while, on the seeds: the hostile indexes of index_bytes.h and indexes git wrote (versions 2, 3
# and 4), besides what earlier runs found.
#   tests/git/inprocess/run_index_fuzz.sh build <build dir>
#   tests/git/inprocess/run_index_fuzz.sh run <build dir> [seconds, default 5]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
mode="$1"
out="$2/index_file_fuzz"
seconds="${3:-5}"
source "$top/tests/support/fuzz_build.sh"
binary="$out/index_file_fuzz"
if [ "$mode" = build ]; then
  require_fuzz_compiler run_index_fuzz
  mkdir -p "$out/seeds"
  "$fuzz_compiler" -std=c++2b -O1 "$here/index_fuzz_seeds.cpp" -o "$out/index_fuzz_seeds" &
  seeds_built=$!
  fuzz_compile "$out" -I"$top/src" -I"$top/src/support" -- "$here/index_file_fuzz.cpp" \
    "$top/src/git/inprocess/index_file.cpp" "$top/src/git/inprocess/index_folders.cpp" \
    "$top/src/support/file_descriptor.cpp"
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
  rm -rf "$repository"
  mv "$binary.new" "$binary"
  exit 0
fi
require_fuzz_binary "$binary"
mkdir -p "$out/corpus"
# Each seed once, whole; then inputs of at most 8 KB, which keep the runs many. The first folder
# collects new inputs; the seeds are only read.
"$binary" -rss_limit_mb=1024 -artifact_prefix="$out/" "$out"/seeds/*
exec "$binary" -max_len=8192 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -artifact_prefix="$out/" \
  "$out/corpus" "$out/seeds"
