#!/usr/bin/env bash
# Formats the C++ sources with the pinned clang-format, or with --check only reports the files
# that differ (exit status 1), as `make test` does.
#   scripts/format-cpp.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  clang-format-19 --dry-run --Werror "${files[@]}"
else
  clang-format-19 -i "${files[@]}"
fi
