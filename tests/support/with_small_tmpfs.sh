#!/bin/sh
# Runs a command with PELMOR_TEST_SMALL_TMPFS naming a 1 MiB tmpfs of its own, mounted in a private
# user and mount namespace that ends with the command. Exits 77 (skipped) where no such namespace
# can be made.
#   tests/support/with_small_tmpfs.sh <command> [arguments]
# shellcheck disable=SC2016  # expanded by the inner shell
unshare --user --map-root-user --mount true 2>/dev/null || exit 77
folder=$(mktemp -d) || exit 1
trap 'rmdir "$folder"' EXIT
unshare --user --map-root-user --mount sh -c \
  'mount -t tmpfs -o size=1m tmpfs "$0" || exit 77; PELMOR_TEST_SMALL_TMPFS="$0" exec "$@"' "$folder" "$@"
