#!/usr/bin/env bash
# Times the Log tab on a long history against git (first rows, pages, scrolling 5,000 rows with the
# graph, a refresh of 5,000 rows) and measures its web process's memory on the way to the end of the
# history, under a private X server and session bus. The repository gets
# commits of its own, so give it a copy: by default one of the history that make-repos.sh makes.
#   bench/log-view.sh <path to pelmor> [<history repository>]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
PELMOR_BINARY=$(realpath "${1:?usage: bench/log-view.sh <path to pelmor> [<history repository>]}")
export PELMOR_BINARY
source=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$source" ]; then
  "$here/make-repos.sh" "$work/repos" >&2
  source=$work/repos/history
fi
git clone --quiet --no-hardlinks "$source" "$work/history"
cd "$here/../e2e"
PELMOR_E2E_PRIVATE_DISPLAY=1 dbus-run-session -- npx --no-install tsx ../bench/log-view.mts "$work/history"
