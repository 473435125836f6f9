#!/usr/bin/env bash
# Builds the fuzz target of the TOML editing layer with clang and libFuzzer, apart from the g++
# build, and runs it for a while on the round-trip fixtures (and what earlier runs found).
#   tests/support/run_toml_fuzz.sh <build dir> [seconds, default 20]
# clang 19 because clang 14 cannot compile the <expected> of GCC 12's library.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
out="$1/toml_edit_fuzz"
seconds="${2:-20}"
compiler=clang++-19

if ! command -v "$compiler" >/dev/null; then
  echo "run_toml_fuzz: $compiler is missing (Debian packages clang-19 and libclang-rt-19-dev)" >&2
  exit 1
fi
mkdir -p "$out/corpus"
binary="$out/toml_edit_fuzz"
sources=("$here/toml_edit_fuzz.cpp" "$top"/src/support/toml_edit*.cpp)
# Built again only when the script or one of the sources or headers changed; the translation units
# are compiled at once to keep a first run short. toml++ is compiled in (header-only) so that the
# fuzzer also sees which inputs get further through the TOML grammar, and with NDEBUG as the Debian
# library is: one of its internal assertions fires on input that it then rejects properly.
if [ ! -x "$binary" ] || [ -n "$(find "$0" "${sources[@]}" "$top"/src/support/toml_edit*.h -newer "$binary")" ]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(ccache); fi
  objects=()
  pids=()
  for source in "${sources[@]}"; do
    object="$out/$(basename "$source").o"
    "${launcher[@]}" "$compiler" -std=c++2b -g -O1 -fsanitize=fuzzer,address -DNDEBUG -DTOML_HEADER_ONLY=1 \
      -I"$top/src/support" -c "$source" -o "$object" &
    pids+=($!)
    objects+=("$object")
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  "$compiler" -fsanitize=fuzzer,address "${objects[@]}" -lfmt -o "$binary.new"
  mv "$binary.new" "$binary"
fi
# The first folder collects new inputs; the fixtures are only read.
exec "$binary" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$out/" "$out/corpus" "$here/toml_edit_fixtures"
