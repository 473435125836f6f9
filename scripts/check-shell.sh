#!/usr/bin/env bash
# Runs shellcheck over every shell script the repository tracks: the `.sh` files and those whose
# first line names a shell.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts=()
while IFS= read -r -d '' file; do
  case "$file" in
    *.sh) scripts+=("$file") ;;
    *) head -n1 "$file" 2>/dev/null | grep -qE '^#!.*\b(ba)?sh\b' && scripts+=("$file") ;;
  esac
done < <(git ls-files -z -- ':!:*/node_modules/*' ':!:*.png' ':!:*.svg' ':!:*.ts' ':!:*.tsx' ':!:*.cpp' ':!:*.h' ':!:*.md' ':!:*.json')
shellcheck --external-sources "${scripts[@]}"
