#!/bin/sh
# Runs a command on a D-Bus session bus of its own with an unlocked keyring daemon on it, in a home
# folder made for the run, so that no test ever reads or writes the user's keyring. The command
# sees PELMOR_TEST_PRIVATE_KEYRING=1. Where the daemon or the bus is missing it fails, naming it,
# unless PELMOR_TEST_SKIP_KEYRING is set (scripts/run-tests.sh sets it for PELMOR_TEST_SKIP=keyring):
# then it exits 77, counted as skipped.
#   tests/ai/api/with_private_keyring.sh <command> [arguments]
for program in dbus-run-session gnome-keyring-daemon; do
  command -v "$program" >/dev/null 2>&1 && continue
  [ -n "${PELMOR_TEST_SKIP_KEYRING:-}" ] && exit 77
  echo "$program is missing: the keyring tests need it (scripts/install-deps.sh installs it)" >&2
  exit 1
done
home=$(mktemp -d) || exit 1
# The daemon outlives the bus it was started on: it is stopped here, found by the home in its
# environment, as is anything else of the run's still there.
stop_daemon() {
  for environ in /proc/[0-9]*/environ; do
    if grep -qzx "HOME=$home" "$environ" 2>/dev/null; then
      pid=${environ#/proc/}
      kill "${pid%/environ}" 2>/dev/null
    fi
  done
  rm -rf "$home"
}
trap stop_daemon EXIT
mkdir -m 700 "$home/runtime" "$home/data" "$home/config" || exit 1
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
  dbus-run-session -- sh -c '
    # The login keyring is made, and unlocked, with the password read from standard input.
    printf test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null || exit 1
    PELMOR_TEST_PRIVATE_KEYRING=1 exec "$@"' sh "$@"
