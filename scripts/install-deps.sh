#!/usr/bin/env bash
# Installs every Debian and npm package that building, running, testing and benchmarking need.
# Idempotent: with nothing missing it only checks, which takes a few seconds.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)

apt_packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config make lld
  # libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libgit2-dev libcurl4-openssl-dev nlohmann-json3-dev
  libtomlplusplus-dev libcli11-dev libssl-dev libsecret-1-dev libcpp-httplib-dev libbrotli-dev
  libfmt-dev libidn2-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth webkit2gtk-driver git git-lfs gnupg openssh-client gnome-keyring libsecret-tools dbus dbus-x11
  procps psmisc zsh fish x11-utils x11-apps python3 xdotool openbox xterm minisign
  # the install rules: PNG icons from the SVG, and the desktop entry's check
  librsvg2-bin desktop-file-utils
  # the SigV4 signer's test oracle
  python3-botocore
  # the fuzz targets (clang 14 cannot compile std::expected against g++ 12's library)
  clang-19 libclang-rt-19-dev
  # the C++ format check (pinned: each version formats a little differently)
  clang-format-19
  # the bug-prone checks of the lint suite (pinned with the formatter: each version finds differently)
  clang-tidy-19
  # the shell scripts' check
  shellcheck
  # front end (the machine's Node.js ships its own npm)
  nodejs
)

missing=()
for package in "${apt_packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install of that folder.
for folder in frontend e2e; do
  dir="$top/$folder"
  [ -f "$dir/package-lock.json" ] || continue
  stamp="$dir/node_modules/.install-stamp"
  lock_sum=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$lock_sum" ]; then
    continue
  fi
  echo "install-deps: npm ci in $folder" >&2
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$lock_sum" > "$stamp"
done
