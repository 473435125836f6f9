#!/usr/bin/env bash
# Builds the configured test trees and runs every suite (CTest, the front end's Vitest, end to end
# under Xvfb, the format check of the C++ sources, shellcheck over the scripts, clang-tidy's bug-prone
# checks over the units changed since the tree was last clean of them, the lint and format checks of
# the pages and the end-to-end tests), then reports each; exits non-zero if a build or a suite failed.
#   scripts/run-tests.sh <test build dir> [<ThreadSanitizer build dir>]
#
# The end-to-end run needs only the program, and spends most of its time waiting on windows: it
# starts as soon as the program is built, and everything after it runs at a lower priority, so that
# building the test programs and running them fill the processors it leaves idle without slowing
# it down. On two processors this hides the end-to-end run behind the build.
#
# Every program a suite needs must be there: a missing one fails the run with a line naming it
# (scripts/install-deps.sh installs them all), so that a run never passes on suites that did not
# run. A developer skips a suite on purpose by naming it in PELMOR_TEST_SKIP (separated by spaces
# or commas), and the run says so:
#   e2e      the end-to-end tests (Xvfb, WebKitWebDriver)
#   keyring  the tests against a private keyring daemon (gnome-keyring-daemon, dbus-run-session)
# The tests of signing, large files and keys (gpg, ssh-keygen, git-lfs) cannot be skipped.
#
# A run leaves nothing behind: everything it starts has a temporary folder of the run's own
# (TMPDIR) and carries the run's mark in its environment, and at the end the run names each folder
# left in it and each process still carrying the mark (an agent or daemon a test started and did
# not stop), removes them, and fails. Other runs on the same machine are not looked at.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
tsan=${2:+$(realpath "$2")}
logs=$(mktemp -d)
jobs=${JOBS:-$(nproc)}
e2e=""
# Short, so that the sockets the tests make below it stay within a socket path's 108 bytes.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/pt-XXXXXX")
run_mark="$(basename "$run_tmp")-$$"
export TMPDIR="$run_tmp" PELMOR_RUN_MARK="$run_mark"
# The processes whose environment carries the run's mark. A shell's own environment file shows what
# it was started with, so this script and its subshells are not among them.
marked_processes() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    grep -qzx "PELMOR_RUN_MARK=$run_mark" "$environ" 2>/dev/null && echo "$pid"
  done
}
cleanup() {
  # The end-to-end run is a session of its own (below), so its X servers and programs go with it.
  [ -n "$e2e" ] && kill -TERM -- "-$e2e" 2>/dev/null
  local pid
  for pid in $(marked_processes); do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$logs" "$run_tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

skipped() { [[ " ${PELMOR_TEST_SKIP//,/ } " == *" $1 "* ]]; }
missing=0
need() {  # need <suite> <program>...
  local suite=$1 program
  shift
  skipped "$suite" && return
  for program in "$@"; do
    if ! command -v "$program" >/dev/null 2>&1; then
      echo "== $program is missing: the $suite tests need it (scripts/install-deps.sh installs it; PELMOR_TEST_SKIP=$suite skips them)"
      missing=1
    fi
  done
}
PELMOR_TEST_SKIP=${PELMOR_TEST_SKIP:-}
need e2e Xvfb WebKitWebDriver
need keyring gnome-keyring-daemon dbus-run-session
need signing gpg ssh-keygen git-lfs
need lint clang-tidy-19
[ "$missing" -eq 0 ] || exit 1
# The keyring tests' wrapper exits 77, counted as skipped, only when they are skipped on purpose.
skipped keyring && export PELMOR_TEST_SKIP_KEYRING=1

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cmake --build "$build" --target pelmor -j "$jobs" || exit 1
if skipped e2e; then
  echo "skipped on purpose (PELMOR_TEST_SKIP)" >"$logs/e2e.log"
  setsid true &
else
  setsid "$top/e2e/run.sh" "$build/pelmor" >"$logs/e2e.log" 2>&1 &
fi
e2e=$!
# Everything from here on, and every process it starts, gives way to the end-to-end run.
renice -n 10 -p $$ >/dev/null

cmake --build "$build" -j "$jobs" || exit 1
if [ -n "$tsan" ]; then
  cmake --build "$tsan" --target concurrency_tests -j "$jobs" || exit 1
fi

# The contract test compares the page's types with the record tables this program prints.
(cd "$top/frontend" && PELMOR_RECORD_TABLES="$build/tests/record_contract/record_tables" \
  npx --no-install vitest run --reporter=dot) >"$logs/vitest.log" 2>&1 &
vitest=$!
# clang-tidy reads the units as the build just recorded them.
("$top/scripts/format-cpp.sh" --check && "$top/scripts/check-shell.sh" && "$top/scripts/check-tidy.py" "$build" &&
  cd "$top/frontend" && npm run --silent lint && npm run --silent format:check) >"$logs/lint.log" 2>&1 &
lint=$!
ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error >"$logs/ctest.log" 2>&1 &
ctest=$!
# The concurrency tests again, each under ThreadSanitizer.
(
  [ -n "$tsan" ] || exit 0
  export TSAN_OPTIONS="halt_on_error=1 suppressions=$top/tests/thread_sanitizer.supp"
  failed=0
  while IFS= read -r test; do
    echo "-- $(basename "$test")"
    "$test" --gtest_brief=1 || failed=1
  done < <(find "$tsan/tests" -type f -executable -name '*_concurrency_test' | sort)
  exit $failed
) >"$logs/tsan.log" 2>&1 &
tsan_run=$!

# Passed suites first and failed ones last, then one line per suite: CI keeps only the tail of the
# output, and that is where a failure has to be.
passed_suites=() failed_suites=()
for suite in vitest:$vitest lint:$lint tsan:$tsan_run ctest:$ctest e2e:$e2e; do
  if wait "${suite#*:}"; then passed_suites+=("${suite%%:*}"); else failed_suites+=("${suite%%:*}"); fi
done
e2e=""
for name in "${passed_suites[@]}" "${failed_suites[@]}"; do
  echo "== $name log"
  cat "$logs/$name.log"
  echo
done
for name in "${passed_suites[@]}"; do echo "== $name: passed"; done
for name in ${PELMOR_TEST_SKIP//,/ }; do echo "== $name: SKIPPED on purpose (PELMOR_TEST_SKIP)"; done
for name in "${failed_suites[@]}"; do echo "== $name: FAILED"; done

# What the suites left: a process that is stopping is given a few seconds to end.
left_processes=()
for _ in $(seq 40); do
  mapfile -t left_processes < <(marked_processes)
  [ ${#left_processes[@]} -eq 0 ] && break
  sleep 0.25
done
# pelmor/themes is where the program keeps its theme files when it has no configuration folder, by
# design one folder that every later run reuses.
mapfile -t left_files < <(find "$run_tmp" -mindepth 1 -maxdepth 1 ! -name pelmor | sort; find "$run_tmp/pelmor" -mindepth 1 -maxdepth 1 ! -name themes 2>/dev/null)
for pid in "${left_processes[@]}"; do
  echo "== left behind: process $pid, $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  kill -KILL "$pid" 2>/dev/null
done
for file in "${left_files[@]}"; do echo "== left behind: ${file#"$run_tmp"/} in the temporary folder"; done
if [ ${#left_processes[@]} -gt 0 ] || [ ${#left_files[@]} -gt 0 ]; then
  echo "== leftovers: FAILED"
  failed_suites+=(leftovers)
fi
[ ${#failed_suites[@]} -eq 0 ]
