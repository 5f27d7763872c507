#!/usr/bin/env bash
# Sets up everything and runs every test through CTest (real embedded Firebird databases
# in temporary folders; windows under the offscreen platform).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

"$ROOT/scripts/deps.sh"
"$ROOT/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# One test program at a time: each runs the embedded engine in-process, and the suite is
# short enough that running them side by side gains little.
ctest --test-dir "$BUILD_DIR" --output-on-failure "$@"
