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

# Test programs run side by side, one per core (LUMORA_TEST_JOBS to choose): each keeps its
# databases in temporary folders of its own, on the server too, and the engine's lock area is
# made for several processes at once. The long ones start first (their COST in
# tests/CMakeLists.txt). Arguments go to ctest (-R tst_login, -j 1, ...).
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${LUMORA_TEST_JOBS:-$(nproc)}" "$@"
