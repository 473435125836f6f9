#!/usr/bin/env bash
# Builds the fuzz target of the TOML editing layer with clang and libFuzzer, apart from the g++
# build, and runs it for a while on the round-trip fixtures (and what earlier runs found).
#   tests/support/run_toml_fuzz.sh <build dir> [seconds, default 20]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
out="$1/toml_edit_fuzz"
seconds="${2:-20}"
source "$top/tests/support/fuzz_build.sh"
require_fuzz_compiler run_toml_fuzz
mkdir -p "$out/corpus"
binary="$out/toml_edit_fuzz"
sources=("$here/toml_edit_fuzz.cpp" "$top"/src/support/toml_edit*.cpp)
# Built again only when the script or one of the sources or headers changed. toml++ is compiled in (header-only) so that the
# fuzzer also sees which inputs get further through the TOML grammar, and with NDEBUG as the Debian
# library is: one of its internal assertions fires on input that it then rejects properly.
if [ ! -x "$binary" ] || [ -n "$(find "$0" "$top/tests/support/fuzz_build.sh" "${sources[@]}" "$top"/src/support/toml_edit*.h -newer "$binary")" ]; then
  fuzz_compile "$out" -DNDEBUG -DTOML_HEADER_ONLY=1 -I"$top/src/support" -- "${sources[@]}"
  "$fuzz_compiler" -fsanitize=fuzzer,address "${fuzz_objects[@]}" -lfmt -o "$binary.new"
  mv "$binary.new" "$binary"
fi
# The first folder collects new inputs; the fixtures are only read.
exec "$binary" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$out/" "$out/corpus" "$here/toml_edit_fixtures"
