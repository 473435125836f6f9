#!/usr/bin/env bash
# The fuzz target of the TOML editing layer, built with clang and libFuzzer apart from the g++ code:
# the build builds it (tests/support/CMakeLists.txt) and its test only runs it, for a while, on the
# round-trip fixtures (and what earlier runs found).
#   tests/support/run_toml_fuzz.sh build <build dir>
#   tests/support/run_toml_fuzz.sh run <build dir> [seconds, default 20]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
mode="$1"
out="$2/toml_edit_fuzz"
seconds="${3:-20}"
source "$top/tests/support/fuzz_build.sh"
binary="$out/toml_edit_fuzz"
if [ "$mode" = build ]; then
  require_fuzz_compiler run_toml_fuzz
  mkdir -p "$out"
  # toml++ is compiled in (header-only) so that the fuzzer also sees which inputs get further
  # through the TOML grammar, and with NDEBUG as the Debian library is: one of its internal
  # assertions fires on input that it then rejects properly.
  fuzz_compile "$out" -DNDEBUG -DTOML_HEADER_ONLY=1 -I"$top/src/support" -- "$here/toml_edit_fuzz.cpp" \
    "$top"/src/support/toml_edit*.cpp
  "$fuzz_compiler" -fsanitize=fuzzer,address "${fuzz_objects[@]}" -lfmt -o "$binary.new"
  mv "$binary.new" "$binary"
  exit 0
fi
require_fuzz_binary "$binary"
mkdir -p "$out/corpus"
# The first folder collects new inputs; the fixtures are only read.
exec "$binary" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$out/" "$out/corpus" "$here/toml_edit_fixtures"
