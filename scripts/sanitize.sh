#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer, LeakSanitizer and UBSan into
# build-sanitize/ (override with BUILD_DIR) and runs the whole test suite there, with the
# private Firebird server the server tests need (as scripts/test.sh does). Any memory error,
# leak or undefined behaviour fails the run: a program stops at its first report (undefined
# behaviour is reported in the test's output), and every memory or leak report written by any
# process the tests start is listed at the end. Arguments go to ctest (-R tst_login, ...).
#
# The leak check ignores only the one-time allocations of third-party libraries named in
# scripts/lsan.supp; the program's and the tests' own memory is never suppressed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-sanitize}"

"$ROOT/scripts/deps.sh"
# Debug: quicker to build, and the reports point at the exact line.
BUILD_DIR="$BUILD_DIR" BUILD_TYPE=Debug "$ROOT/scripts/build.sh" -DLUMORA_SANITIZE=ON
export QT_QPA_PLATFORM=offscreen

# Every memory or leak report goes to a file of its own (asan.<pid>), so that one from a
# process whose exit status a test does not look at (a program it starts) is not lost either.
REPORTS="$BUILD_DIR/sanitizer-reports"
rm -rf "$REPORTS"
mkdir -p "$REPORTS"
# intercept_tls_get_addr=0: with this C library the leak check misreads the bounds of the
# thread-local blocks that libraries loaded at run time allocate (the Firebird engine is one)
# and, depending on where such a block lands, dies ("Tracer caught signal 11 ... LeakSanitizer
# has encountered a fatal error"). Without that bookkeeping it still scans every thread's
# stack and static thread-local storage.
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:halt_on_error=1:log_path=$REPORTS/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"

# The server for tst_server. One already started by hand is used and left running; one
# started here is stopped however this script ends.
FBSERVER="$ROOT/scripts/fbserver.sh"
if ! "$FBSERVER" env >/dev/null 2>&1; then
    trap '"$FBSERVER" stop' EXIT
    trap 'exit 130' INT TERM
    "$FBSERVER" start
fi
eval "$("$FBSERVER" env)"

status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure "$@" || status=$?

shopt -s nullglob
reports=("$REPORTS"/*)
if ((${#reports[@]})); then
    for f in "${reports[@]}"; do
        echo "=== $(basename "$f")"
        cat "$f"
    done
    echo "sanitize: ${#reports[@]} sanitizer report(s), listed above" >&2
    ((status)) || status=1
fi
exit "$status"
