#!/usr/bin/env bash
# Sets up everything and runs every test through CTest (real embedded Firebird databases
# in temporary folders; windows under the offscreen platform; the server tests against a
# private Firebird server on 127.0.0.1 that scripts/fbserver.sh starts and stops here).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

"$ROOT/scripts/deps.sh"
"$ROOT/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen

# The server for tst_server. One already started by hand is used and left running; one
# started here is stopped however this script ends.
FBSERVER="$ROOT/scripts/fbserver.sh"
if ! "$FBSERVER" env >/dev/null 2>&1; then
    trap '"$FBSERVER" stop' EXIT
    trap 'exit 130' INT TERM
    "$FBSERVER" start
fi
eval "$("$FBSERVER" env)"

# One test program at a time: each runs the embedded engine in-process, and the suite is
# short enough that running them side by side gains little.
ctest --test-dir "$BUILD_DIR" --output-on-failure "$@"
