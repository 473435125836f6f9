#!/usr/bin/env bash
# Times the page's work per key typed into the main window's fields (commit subject, commit body,
# commit search) against a bare text area put into the same page, outside the page's own components,
# under a private X server and session bus.
#   bench/typing.sh <path to pelmor> (a test build: it reads the window's state)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
PELMOR_BINARY=$(realpath "${1:?usage: bench/typing.sh <path to pelmor>}")
export PELMOR_BINARY
cd "$here/../e2e"
PELMOR_E2E_PRIVATE_DISPLAY=1 exec dbus-run-session -- npx --no-install tsx ../bench/typing.mts
