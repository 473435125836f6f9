#!/usr/bin/env bash
# Times the settings window with its AI tab full (1,000 usage records and a page of 100 models) and
# empty, under a private X server and session bus.
#   bench/settings-ai.sh <path to pelmor> (a test build: it reads the window's visibility)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
PELMOR_BINARY=$(realpath "${1:?usage: bench/settings-ai.sh <path to pelmor>}")
export PELMOR_BINARY
cd "$here/../e2e"
PELMOR_E2E_PRIVATE_DISPLAY=1 exec dbus-run-session -- npx --no-install tsx ../bench/settings-ai.mts
