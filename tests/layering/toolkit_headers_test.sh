#!/usr/bin/env bash
# Fails when a file outside src/webview/ and src/main.cpp includes a GTK, GDK or WebKit header.
# The start-up benchmark's bare host is the one exception: a web view with nothing of ours, to
# measure the program against.
set -euo pipefail
cd "$1"
offenders=$(grep -rlE '#\s*include\s*[<"](gtk|gdk|webkit2?|webkitgtk|JavaScriptCore|jsc|libsoup)/' \
  src tests bench 2>/dev/null | grep -vE '^src/webview/|^src/main\.cpp$|^bench/bare_web_host\.c$' || true)
if [ -n "$offenders" ]; then
  echo "toolkit headers outside the shell layer:"
  echo "$offenders"
  exit 1
fi
