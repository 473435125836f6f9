#!/usr/bin/env bash
# Times the page's work per key typed into the main window's fields (commit subject, commit body,
# commit search) against a bare text area put into the same page, outside the page's own components,
# under a private X server and session bus.
#   bench/typing.sh <path to pelmor> [repository whose history the bench starts from]
# (pelmor a test build: the bench reads the window's state)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
PELMOR_BINARY=$(realpath "${1:?usage: bench/typing.sh <path to pelmor>}")
export PELMOR_BINARY
if [ -n "${2:-}" ]; then PELMOR_BENCH_HISTORY=$(realpath "$2"); export PELMOR_BENCH_HISTORY; fi
cd "$here/../e2e"
PELMOR_E2E_PRIVATE_DISPLAY=1 exec dbus-run-session -- npx --no-install tsx ../bench/typing.mts
